// The sidebar tree's own state: the filter, the scroll position and size of
// the view, and the item that holds the tree's tab stop; from them, the rows
// of the whole tree and the few the page draws. The component reads and
// writes the page; everything decided here is a plain value.
import { appState } from "./state.svelte";
import {
  flattenTree,
  rowsInView,
  treeCommand,
  typeAhead,
  type FlatTree,
  type KeyPress,
  type TreeCommand,
  type TreeRow,
} from "./sidebarTree";

/** Rows this many pixels beyond either edge of the view are drawn too, so a quick scroll shows no gap. */
export const DRAW_MARGIN = 200;
/** How long type-ahead keeps the letters typed so far. */
export const TYPE_AHEAD_MS = 600;

export class SidebarView {
  filterText = $state("");
  /** The scroll position of the sidebar and the height it shows, in pixels. */
  scrollTop = $state(0);
  viewHeight = $state(0);
  /** Where the tree starts inside the scrolled sidebar. */
  treeTop = $state(0);
  /** The item last focused or clicked; the tab stop falls back to the first item when it is gone. */
  focusKey = $state<string | null>(null);

  filter = $derived(this.filterText.trim().toLowerCase());
  flat = $derived(
    flattenTree({ connections: appState.connections, tree: appState.tree, saved: appState.saved, filter: this.filter }),
  );
  tabStop = $derived(tabStopOf(this.flat, this.focusKey));
  /** The rows in the page: those near the view, and the tab stop wherever it is, so the focus is never lost. */
  drawn = $derived.by(() => {
    const flat = this.flat;
    const { first, end } = rowsInView(flat, this.scrollTop - this.treeTop, this.viewHeight, DRAW_MARGIN);
    const list: TreeRow[] = [];
    for (let i = first; i < end; i++) list.push(flat.row(i));
    const stop = tabStopOf(flat, this.focusKey);
    const pinned = stop === null ? undefined : flat.indexOf(stop);
    if (pinned !== undefined && pinned < first) list.unshift(flat.row(pinned));
    if (pinned !== undefined && pinned >= end) list.push(flat.row(pinned));
    return list;
  });

  private typed = "";
  private typedAt = -Infinity;

  /** Makes `key` the focused item and scrolls just enough to show it; returns the new scroll position. */
  reveal(key: string, flat: FlatTree = this.flat): number {
    this.focusKey = key;
    const at = flat.indexOf(key);
    if (at === undefined) return this.scrollTop;
    const top = this.treeTop + flat.top(at);
    const height = flat.rowHeight(at);
    if (top < this.scrollTop) this.scrollTop = top;
    else if (top + height > this.scrollTop + this.viewHeight) this.scrollTop = top + height - this.viewHeight;
    return this.scrollTop;
  }

  /**
   * What a key pressed in the tree asks for, at time `now` (milliseconds):
   * a tree command, or a move of the focus found by type-ahead. A focus
   * move has already been revealed when this returns. Null for keys the
   * tree leaves alone.
   */
  press(event: KeyPress, now: number): TreeCommand | null {
    const flat = this.flat;
    const from = tabStopOf(flat, this.focusKey);
    if (from === null) return null;
    const command = treeCommand(flat, from, event);
    if (command === null) {
      const printable =
        event.key.length === 1 && event.key !== " " && !event.ctrlKey && !event.metaKey && !event.altKey;
      if (!printable) return null;
      this.typed = now - this.typedAt <= TYPE_AHEAD_MS ? this.typed + event.key : event.key;
      this.typedAt = now;
      const found = typeAhead(flat, from, this.typed);
      if (found === null) return { kind: "focus", key: from };
      this.reveal(found, flat);
      return { kind: "focus", key: found };
    }
    if (command.kind === "focus") this.reveal(command.key, flat);
    return command;
  }
}

/** The item that holds the tree's tab stop: the one last focused while it is there, else the first. */
function tabStopOf(flat: FlatTree, focusKey: string | null): string | null {
  if (focusKey !== null && flat.indexOf(focusKey) !== undefined) return focusKey;
  return flat.itemCount > 0 ? flat.row(flat.itemRow(0)).key : null;
}
