// The view of each kind of tab. None is needed for the window's first paint
// (no tab is open yet), so each loads when a tab of its kind is first shown.
import type { Component } from "svelte";
import { lazyModule, type LazyModule } from "../../lib/lazyModule";
import type { Tab } from "../../lib/state.svelte";

type TabKind = Tab["kind"];
export type TabViewOf<K extends TabKind> = Component<{ tab: Extract<Tab, { kind: K }> }>;

export const TAB_VIEWS: { [K in TabKind]: LazyModule<{ default: TabViewOf<K> }> } = {
  query: lazyModule(() => import("../query/QueryPanel.svelte")),
  table: lazyModule(() => import("../table/TableBrowser.svelte")),
  er: lazyModule(() => import("../er/ErDiagram.svelte")),
  qb: lazyModule(() => import("../qb/QueryBuilder.svelte")),
};
