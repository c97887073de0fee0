// Keyboard focus inside dialogs and menus: where it starts, how Tab stays
// inside a dialog, and how arrow keys move through a menu.

const FOCUSABLE = [
  "a[href]",
  "button:not(:disabled)",
  "input:not(:disabled):not([type='hidden'])",
  "select:not(:disabled)",
  "textarea:not(:disabled)",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

/**
 * Whether a key press is Tab. Shift+Tab can arrive with the key unnamed
 * (the toolkit's left-tab key), its code still Tab.
 */
export function isTab(event: { key: string; code?: string }): boolean {
  return event.key === "Tab" || event.code === "Tab";
}

const FIELD = "input:not(:disabled):not([type='hidden']), select:not(:disabled), textarea:not(:disabled)";

function shown(element: HTMLElement): boolean {
  return element.getClientRects().length > 0;
}

/** The elements Tab reaches inside `root`, in document order. */
export function tabbableIn(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) => element.tabIndex >= 0 && shown(element),
  );
}

/**
 * Where the focus starts in a dialog: an element marked data-autofocus, else
 * the first field of its body, else the footer's primary button, else the
 * footer's first button (Cancel, in a dialog that asks something dangerous),
 * else whatever comes first.
 */
export function initialFocus(box: HTMLElement, body: HTMLElement | null, footer: HTMLElement | null): HTMLElement {
  const marked = box.querySelector<HTMLElement>("[data-autofocus]");
  if (marked && shown(marked)) return marked;
  const field = Array.from(body?.querySelectorAll<HTMLElement>(FIELD) ?? []).find(shown);
  if (field) return field;
  const buttons = footer ? tabbableIn(footer) : [];
  return buttons.find((b) => b.classList.contains("primary")) ?? buttons[0] ?? tabbableIn(box)[0] ?? box;
}

/**
 * Keeps Tab and Shift+Tab inside `box`: from the last element Tab goes to
 * the first and back; a focus that stands outside the box comes back in.
 * True when it moved the focus itself.
 */
export function trapTab(event: KeyboardEvent, box: HTMLElement): boolean {
  if (!isTab(event) || event.altKey || event.ctrlKey || event.metaKey) return false;
  const stops = tabbableIn(box);
  if (stops.length === 0) {
    event.preventDefault();
    box.focus();
    return true;
  }
  const first = stops[0];
  const last = stops[stops.length - 1];
  const at = document.activeElement;
  const inside = at instanceof HTMLElement && box.contains(at);
  let target: HTMLElement | null = null;
  if (!inside) target = event.shiftKey ? last : first;
  else if (event.shiftKey && (at === first || at === box)) target = last;
  else if (!event.shiftKey && at === last) target = first;
  if (!target) return false;
  event.preventDefault();
  target.focus();
  return true;
}

const ITEM = "[role^='menuitem']:not(:disabled):not([aria-disabled='true'])";

/** Where a key moves the focus among a menu's items: an index, or null for a key menus leave alone. */
export function menuStep(key: string, at: number, count: number, inGroup: boolean): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return (at + 1) % count;
    case "ArrowUp":
      return at <= 0 ? count - 1 : at - 1;
    case "ArrowRight":
      return inGroup ? (at + 1) % count : null;
    case "ArrowLeft":
      return inGroup ? (at <= 0 ? count - 1 : at - 1) : null;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

export interface MenuKeysOptions {
  /** Closes the menu (Tab, and Escape unless it is stacked); the focus then goes back where it was. */
  onclose: () => void;
  /**
   * A menu of the overlay stack: it leaves Escape to the window, whose
   * Escape closes it together with every other overlay. A menu of one
   * screen closes itself on Escape and keeps the key from the dialog the
   * screen may stand in.
   */
  stacked?: boolean;
}

/**
 * Makes `node` a keyboard menu of the enabled elements with a menuitem role
 * inside it: the first one takes the focus when it opens; arrow keys, Home
 * and End move among them (left and right inside a group of items); Enter
 * and Space press the focused one; Escape and Tab close the menu. Closing
 * gives the focus back to where it stood before the menu opened.
 */
export function menuKeys(node: HTMLElement, options: MenuKeysOptions) {
  let current = options;
  const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const items = () => Array.from(node.querySelectorAll<HTMLElement>(ITEM)).filter(shown);
  for (const item of node.querySelectorAll<HTMLElement>("[role^='menuitem']")) item.tabIndex = -1;
  items()[0]?.focus();

  function keydown(event: KeyboardEvent) {
    if (event.key === "Escape" && current.stacked) return;
    if (event.key === "Escape" || isTab(event)) {
      event.preventDefault();
      event.stopPropagation();
      current.onclose();
      return;
    }
    const list = items();
    const at = list.indexOf(document.activeElement as HTMLElement);
    const inGroup = at >= 0 && list[at].parentElement?.getAttribute("role") === "group";
    const next = menuStep(event.key, at, list.length, inGroup);
    if (next === null) return;
    event.preventDefault();
    list[next].focus();
  }

  node.addEventListener("keydown", keydown);
  return {
    update(next: MenuKeysOptions) {
      current = next;
    },
    destroy() {
      node.removeEventListener("keydown", keydown);
      // The focus was in the menu, or fell to the page when the menu went.
      const at = document.activeElement;
      const lost = at === null || at === document.body || node.contains(at);
      if (lost && before?.isConnected) before.focus();
    },
  };
}
