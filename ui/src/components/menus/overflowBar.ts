// Makes an element a bar of the window: one line whose controls never wrap,
// where what does not fit moves into a "⋯" menu button at the bar's end
// (the rule is lib/bar.ts). The bar is measured again whenever its width or
// its content changes.
//
// Each element child is an item. An item moves into the menu when it holds
// controls that a menu can stand for (buttons, lists, check boxes) and no
// field to type in; there it becomes its buttons as entries, its list as a
// group of choices, its check box as a checked entry and a menu button as
// the group of its own entries, each with its name, disabled state, pressed
// state and shortcut. Items may say more with data-bar: "keep" stays in the
// bar; "shrink" (a text) gives up room down to its CSS min-width and ends
// in "…". data-bar-rank orders the moving (lower goes first, default 0).
import { entryLabel, overflowing, shortcutOf, type BarItem, type MenuEntry, type MenuGroup } from "../../lib/bar";
import { menuButton, menuOf } from "./menuButton";

/** Marks an item that stands in the menu for now. */
export const BAR_HIDDEN = "data-bar-hidden";

const CONTROL = "button, select, input[type='checkbox']";
const FIELD = "input:not([type='checkbox']):not([type='file']):not([type='hidden']), textarea";

/**
 * Where a control of a bar stands on the page: its own box, or, while it
 * has moved into its bar's menu, the box of the menu's button.
 */
export function shownRect(control: Element): DOMRect {
  const moved = control.closest(`[${BAR_HIDDEN}]`);
  const more = moved?.parentElement?.querySelector(":scope > .bar-more");
  return (more ?? control).getBoundingClientRect();
}

export function overflowBar(node: HTMLElement) {
  node.classList.add("bar-fit");
  const more = document.createElement("button");
  more.type = "button";
  // Its sign is drawn by its style, so that the bar's text stays what its items say.
  more.className = "bar-more";
  more.title = "More";
  more.setAttribute("aria-label", "More actions");
  more.dataset.testid = "bar-more";
  more.hidden = true;
  node.append(more);
  const menu = menuButton(more, { label: "More actions", groups: movedGroups, testid: "bar-menu" });

  const items = () => Array.from(node.children).filter((c): c is HTMLElement => c !== more && c instanceof HTMLElement);

  function movedGroups(): MenuGroup[] {
    const groups: MenuGroup[] = [];
    for (const item of items()) {
      if (!item.hasAttribute(BAR_HIDDEN)) continue;
      for (const group of groupsOf(item)) {
        const last = groups[groups.length - 1];
        if (!group.label && last && !last.label) last.entries.push(...group.entries);
        else groups.push(group);
      }
    }
    return groups;
  }

  function fit() {
    // A bar that is not drawn has no width to fit in; it fits again once it is.
    if (node.clientWidth === 0) return;
    const all = items();
    const focused = document.activeElement;
    for (const item of all) item.removeAttribute(BAR_HIDDEN);
    more.hidden = false;
    node.classList.add("bar-measuring");
    const style = getComputedStyle(node);
    const padLeft = parseFloat(style.paddingLeft);
    let edge = node.getBoundingClientRect().left + parseFloat(style.borderLeftWidth) + padLeft;
    const room = node.clientWidth - padLeft - parseFloat(style.paddingRight);
    const drawn: HTMLElement[] = [];
    const measured: BarItem[] = [];
    for (const item of all) {
      if (item.getClientRects().length === 0) continue;
      const box = item.getBoundingClientRect();
      const give = item.dataset.bar === "shrink" ? box.width - (parseFloat(getComputedStyle(item).minWidth) || 0) : 0;
      drawn.push(item);
      measured.push({ width: box.right - edge, give: Math.max(0, give), rank: rankOf(item) });
      edge = box.right;
    }
    const moreWidth = more.getBoundingClientRect().right - edge;
    node.classList.remove("bar-measuring");
    const moved = overflowing(measured, room, moreWidth);
    for (const i of moved) drawn[i].setAttribute(BAR_HIDDEN, "");
    more.hidden = moved.length === 0;
    keepFocus(focused);
  }

  // A control that had the focus and has just moved into the menu hands it
  // to the menu's button, and the menu's button, when it goes, to the last
  // control left, so the keyboard never falls to the page.
  function keepFocus(focused: Element | null) {
    if (!(focused instanceof HTMLElement) || !node.contains(focused)) return;
    if (focused.closest(`[${BAR_HIDDEN}]`)) more.focus();
    else if (focused === more && more.hidden) {
      const left = Array.from(node.querySelectorAll<HTMLElement>(CONTROL)).filter(
        (c) => c.getClientRects().length > 0 && !(c as HTMLButtonElement).disabled,
      );
      left[left.length - 1]?.focus();
    }
  }

  const resizes = new ResizeObserver(fit);
  resizes.observe(node);
  const changes = new MutationObserver(fit);
  changes.observe(node, { childList: true, subtree: true, characterData: true });
  // Text measured before the interface's fonts arrive is measured again.
  void document.fonts?.ready.then(() => node.isConnected && fit());
  fit();

  return {
    destroy() {
      resizes.disconnect();
      changes.disconnect();
      menu.destroy();
      more.remove();
    },
  };
}

/** When an item may move into the menu, and how late; null when it stays. */
function rankOf(item: HTMLElement): number | null {
  if (item.dataset.bar === "keep" || item.dataset.bar === "shrink") return null;
  const holds = item.matches(CONTROL) || item.querySelector(CONTROL) !== null;
  if (!holds || item.matches(FIELD) || item.querySelector(FIELD) !== null) return null;
  return Number(item.dataset.barRank ?? 0) || 0;
}

function textOf(element: Element): string {
  return (element.textContent ?? "").replace(/\s+/g, " ").trim();
}

/** The entries an item that moved into the menu stands for, in its order. */
function groupsOf(item: HTMLElement): MenuGroup[] {
  const groups: MenuGroup[] = [];
  const loose: MenuEntry[] = [];
  const flush = () => {
    if (loose.length > 0) groups.push({ label: "", entries: loose.splice(0) });
  };
  const controls = item.matches(CONTROL) ? [item] : Array.from(item.querySelectorAll<HTMLElement>(CONTROL));
  for (const control of controls) {
    const disabled = (control as HTMLButtonElement).disabled || control.getAttribute("aria-disabled") === "true";
    const ownMenu = menuOf(control);
    if (ownMenu) {
      flush();
      const entries = ownMenu.groups().flatMap((g) => g.entries);
      groups.push({ label: ownMenu.label, entries: entries.map((e) => ({ ...e, disabled: e.disabled || disabled })) });
    } else if (control instanceof HTMLSelectElement) {
      flush();
      groups.push({ label: control.getAttribute("aria-label") ?? control.title, entries: choicesOf(control) });
    } else if (control instanceof HTMLInputElement) {
      const label = control.getAttribute("aria-label") ?? textOf(control.closest("label") ?? control);
      loose.push({
        role: "menuitemcheckbox",
        label,
        hint: "",
        title: control.closest("label")?.title ?? "",
        disabled,
        checked: control.checked,
        choose: () => control.click(),
      });
    } else {
      const text = { aria: control.getAttribute("aria-label"), text: textOf(control), title: control.title };
      const pressed = control.getAttribute("aria-pressed");
      loose.push({
        role: pressed === null ? "menuitem" : "menuitemcheckbox",
        label: entryLabel(text),
        hint: shortcutOf(text),
        title: control.title,
        disabled,
        checked: pressed === "true",
        choose: () => control.click(),
      });
    }
  }
  flush();
  return groups;
}

function choicesOf(select: HTMLSelectElement): MenuEntry[] {
  return Array.from(select.options, (option) => ({
    role: "menuitemradio" as const,
    label: option.label,
    hint: "",
    title: option.title,
    disabled: select.disabled || option.disabled,
    checked: option.selected,
    choose: () => {
      select.value = option.value;
      select.dispatchEvent(new Event("input", { bubbles: true }));
      select.dispatchEvent(new Event("change", { bubbles: true }));
    },
  }));
}
