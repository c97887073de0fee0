// The server dialogs' rules: the role tiers with their hints, the filter of
// status counters and variables, and the line under the session list.
import type { KeyVal, ResultSet, Role } from "../generated/bindings";

/** The tiers in the order offered, each with the hint it shows. */
export const ROLE_TIERS: readonly { role: Role; hint: string }[] = [
  { role: "Read", hint: "Query data. Cannot change anything." },
  { role: "Write", hint: "Read, plus insert, update and delete rows." },
  { role: "Admin", hint: "Everything: schema changes and server administration." },
];

export function roleHint(role: Role): string {
  return ROLE_TIERS.find((tier) => tier.role === role)?.hint ?? "";
}

/** The entries whose name or value holds the trimmed filter, in any case. */
export function filterKeyVals(entries: readonly KeyVal[], filter: string): KeyVal[] {
  const needle = filter.trim().toLowerCase();
  if (!needle) return [...entries];
  return entries.filter(
    (entry) => entry.name.toLowerCase().includes(needle) || entry.value.toLowerCase().includes(needle),
  );
}

/** "N session(s)", with the kill hint when the list has an id column. */
export function sessionsLine(list: Pick<ResultSet, "columns" | "rows">): string {
  const hasId = list.columns.some((column) => column.toLowerCase() === "id");
  return `${list.rows.length} session(s)${hasId ? " · enter a session id above to KILL" : ""}`;
}

/** The new-user form of the user administration dialog. */
export interface NewUserForm {
  user: string;
  host: string;
  password: string;
  role: Role;
}
