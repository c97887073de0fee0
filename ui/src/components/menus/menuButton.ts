// A button that opens a menu under itself, after the WAI-ARIA menu button
// pattern: a click, Enter or Space opens the menu on its first entry, Arrow
// Down on its first and Arrow Up on its last; Escape, Tab or a click
// outside closes it and the focus goes back to the button. The menu stands
// on the page's top layer, so no bar or dialog that clips its content cuts
// it off. A menu button also tells the bar it stands in what its entries
// are, so that they follow it into the bar's "⋯" menu (see overflowBar).
import { mount, unmount } from "svelte";
import type { MenuGroup } from "../../lib/bar";
import MenuPopup from "./MenuPopup.svelte";

export interface MenuButtonOptions {
  /** The menu's name; also the heading of its entries in a bar's "⋯" menu. */
  label: string;
  /** The entries, read each time the menu opens. */
  groups: () => MenuGroup[];
  /** The menu's data-testid. */
  testid?: string;
  /** Closes the menu when the mouse leaves it. */
  closeOnLeave?: boolean;
}

const declared = new WeakMap<Element, () => MenuButtonOptions>();

/** The menu a control opens, when it is a menu button. */
export function menuOf(control: Element): MenuButtonOptions | undefined {
  return declared.get(control)?.();
}

let serial = 0;

export function menuButton(node: HTMLButtonElement, options: MenuButtonOptions) {
  let current = options;
  let popup: ReturnType<typeof mount> | null = null;
  const id = `menu-${++serial}`;
  node.setAttribute("aria-haspopup", "menu");
  node.setAttribute("aria-expanded", "false");
  declared.set(node, () => current);

  function open(fromEnd: boolean) {
    if (popup || node.disabled) return;
    // The menu gives the focus back to where it stood when it opened: here.
    node.focus();
    node.setAttribute("aria-expanded", "true");
    node.setAttribute("aria-controls", id);
    popup = mount(MenuPopup, {
      target: document.body,
      props: {
        anchor: node.getBoundingClientRect(),
        id,
        label: current.label,
        groups: current.groups(),
        testid: current.testid,
        fromEnd,
        closeOnLeave: current.closeOnLeave ?? false,
        onclose: close,
      },
    });
    window.addEventListener("resize", close);
  }

  function close() {
    if (!popup) return;
    window.removeEventListener("resize", close);
    const gone = popup;
    popup = null;
    node.setAttribute("aria-expanded", "false");
    node.removeAttribute("aria-controls");
    void unmount(gone);
  }

  function click() {
    if (popup) close();
    else open(false);
  }

  function keydown(event: KeyboardEvent) {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    open(event.key === "ArrowUp");
  }

  node.addEventListener("click", click);
  node.addEventListener("keydown", keydown);
  return {
    update(next: MenuButtonOptions) {
      current = next;
    },
    destroy() {
      node.removeEventListener("click", click);
      node.removeEventListener("keydown", keydown);
      declared.delete(node);
      close();
    },
  };
}
