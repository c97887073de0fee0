// `actions`: every operation of the interface in one object, for the
// components. The groups import each other directly, in this order, and
// never this facade:
//   selectors, tabs, dialogs, production   depend on no other group
//   diagnosis, updates, errorHelp, agents   depend on no other group
//   history                                 selectors, tabs, dialogs
//   connections                             selectors, tabs, dialogs, history, updates
//   browsing, confirmSql                    selectors, tabs, connections
//   table                                   selectors, production
//   designer                                selectors, production, connections
//   query                                   selectors, production, diagnosis
//   results                                 selectors
//   server, profile                         selectors, production
//   subset                                  selectors
//   objectInfo                              selectors, tabs, query
//   transfer, dataGen, sync                 selectors, production, connections
//   assistant                               selectors, tabs, dialogs, query
// Operation names are unique across groups (a unit test holds them to it), so
// the merge order decides nothing. Nothing but components imports this file.
import { selectorActions } from "./selectors";
import { tabActions } from "./tabs";
import { dialogActions } from "./dialogs";
import { productionActions } from "./production";
import { diagnosisActions } from "./diagnosis";
import { historyActions } from "./history";
import { connectionActions } from "./connections";
import { browsingActions } from "./browsing";
import { confirmSqlActions } from "./confirmSql";
import { tableActions } from "./table";
import { designerActions } from "./designer";
import { queryActions } from "./query";
import { resultActions } from "./results";
import { serverActions } from "./server";
import { profileActions } from "./profile";
import { subsetActions } from "./subset";
import { objectInfoActions } from "./objectInfo";
import { transferActions } from "./transfer";
import { dataGenActions } from "./dataGen";
import { syncActions } from "./sync";
import { updateActions } from "./updates";
import { assistantActions } from "./assistant";
import { errorHelpActions } from "./errorHelp";
import { agentActions } from "./agents";

export const actions = {
  ...selectorActions,
  ...tabActions,
  ...dialogActions,
  ...productionActions,
  ...diagnosisActions,
  ...historyActions,
  ...connectionActions,
  ...browsingActions,
  ...confirmSqlActions,
  ...tableActions,
  ...designerActions,
  ...queryActions,
  ...resultActions,
  ...serverActions,
  ...profileActions,
  ...subsetActions,
  ...objectInfoActions,
  ...transferActions,
  ...dataGenActions,
  ...syncActions,
  ...updateActions,
  ...assistantActions,
  ...errorHelpActions,
  ...agentActions,
};

export type Actions = typeof actions;
