// Keeps the keyboard focus in the window when the control that holds it
// goes away. An action that ends often disables or removes the very button
// that started it (Run turns into Stop and back, Apply closes its review and
// the change buttons go with the applied changes, a tool's button waits while
// the tool runs), and the page then drops the focus to its body, where keys
// reach nothing. One rule mends every such case: when the focused control is
// gone or disabled and nothing else took the focus, it moves to the home of
// the region the control stood in (the editor of a query tab, the grid of a
// table tab) or, when the region holds the focus itself (a dialog), to the
// region; a control that was only disabled there gets the focus back once it
// can take it again. A control outside any region, or in one that is gone,
// hands the focus to the home of the tab on show.
//
// A region is an element with the attribute data-focus-region; its homes
// are the elements inside it marked data-focus-home, the first that can take
// the focus (itself, or the first focusable element inside it) winning.

export const FOCUS_REGION = "data-focus-region";
export const FOCUS_HOME = "data-focus-home";

/** The region of the tab on show, where a focus with no region of its own goes. */
export const MAIN_REGION = "main";

const FOCUSABLE = [
  "[contenteditable='true']",
  "button:not(:disabled)",
  "input:not(:disabled):not([type='hidden'])",
  "select:not(:disabled)",
  "textarea:not(:disabled)",
  "[tabindex]",
].join(",");

/** Whether `element` can hold the focus as it stands: in the page, enabled, shown and not inert. */
function usable(element: HTMLElement): boolean {
  return (
    element.isConnected &&
    !element.matches(":disabled") &&
    element.closest("[inert]") === null &&
    element.getClientRects().length > 0
  );
}

/** Where the focus goes in the home `home`: itself when it takes the focus, else the first element inside it that does. */
function targetIn(home: HTMLElement): HTMLElement | null {
  const candidates = [home, ...home.querySelectorAll<HTMLElement>(FOCUSABLE)];
  return (
    candidates.find(
      (element) =>
        element.matches(FOCUSABLE) &&
        (element.tabIndex >= 0 || element.isContentEditable || element === home) &&
        usable(element),
    ) ?? null
  );
}

/**
 * Where the focus goes in `region`: its first home that can take it, else
 * the region itself when it can hold the focus, else, when it has no home,
 * its first focusable element. Null while its homes are still being drawn
 * (the editor loads after its tab shows), or when nothing can take it.
 */
function homeOf(region: HTMLElement): HTMLElement | null {
  const homes = region.querySelectorAll<HTMLElement>(`[${FOCUS_HOME}]`);
  for (const home of homes) {
    const target = targetIn(home);
    if (target) return target;
  }
  if (region.hasAttribute("tabindex") && usable(region)) return region;
  return homes.length === 0 ? targetIn(region) : null;
}

function regionOf(element: Element): HTMLElement | null {
  return element.closest<HTMLElement>(`[${FOCUS_REGION}]`);
}

/**
 * Starts keeping the focus of `doc`; the returned function stops it. The
 * focus is looked after whenever the page changes (an element added or
 * removed, or disabled) and whenever it leaves an element.
 */
export function keepFocus(doc: Document = document): () => void {
  const body = doc.body;
  // The element that last held the focus, and the region it stood in then:
  // once it is removed from the page, its region can no longer be read off it.
  let last: HTMLElement | null = null;
  let lastRegion: HTMLElement | null = null;
  // A control disabled while its region holds the focus for it.
  let parked: { control: HTMLElement; holder: HTMLElement } | null = null;

  function focusin(event: FocusEvent) {
    const target = event.target;
    if (!(target instanceof HTMLElement) || target === body) return;
    last = target;
    lastRegion = regionOf(target);
    if (parked && parked.holder !== target) parked = null;
  }

  // Whatever the user does next decides where the focus goes from there.
  function userActs() {
    parked = null;
  }

  function check() {
    const at = doc.activeElement;
    if (parked && at === parked.holder && usable(parked.control)) {
      const { control } = parked;
      parked = null;
      control.focus({ preventScroll: true });
      return;
    }
    const lost = at === null || at === body || (at instanceof HTMLElement && at.matches(":disabled"));
    if (!lost || last === null) return;
    if (usable(last)) {
      // The user put the focus on the page itself; nothing to keep.
      if (at === body || at === null) last = null;
      return;
    }
    const lostControl = last;
    const region = lastRegion?.isConnected ? lastRegion : null;
    const main = doc.querySelector<HTMLElement>(`[${FOCUS_REGION}="${MAIN_REGION}"]`);
    const target = (region && homeOf(region)) ?? (main && homeOf(main));
    // The home may not be drawn yet (a view still loading); a later change looks again.
    if (!target) return;
    target.focus({ preventScroll: true });
    if (target === region && lostControl.isConnected) parked = { control: lostControl, holder: target };
  }

  const observer = new MutationObserver(check);
  observer.observe(body, { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled", "inert"] });
  const focusout = () => setTimeout(check, 0);
  doc.addEventListener("focusin", focusin, true);
  doc.addEventListener("focusout", focusout, true);
  doc.addEventListener("keydown", userActs, true);
  doc.addEventListener("mousedown", userActs, true);
  return () => {
    observer.disconnect();
    doc.removeEventListener("focusin", focusin, true);
    doc.removeEventListener("focusout", focusout, true);
    doc.removeEventListener("keydown", userActs, true);
    doc.removeEventListener("mousedown", userActs, true);
  };
}
