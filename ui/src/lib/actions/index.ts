// `actions`: every operation of the interface in one object, merged from the
// groups below. Names are unique across groups, so the merge order is free.
import { tabActions } from "./tabs";
import { connectionActions } from "./connections";
import { browsingActions } from "./browsing";
import { dialogActions } from "./dialogs";
import { pendingActions } from "./pending";
import { queryActions } from "./query";
import { historyActions } from "./history";
import { confirmationActions } from "./confirmations";
import { resultActions } from "./results";

export const actions = {
  ...tabActions,
  ...connectionActions,
  ...browsingActions,
  ...dialogActions,
  ...pendingActions,
  ...queryActions,
  ...historyActions,
  ...confirmationActions,
  ...resultActions,
};

export type Actions = typeof actions;
