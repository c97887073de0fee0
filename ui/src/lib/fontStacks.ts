// The page's font stacks cut to the families this system has. The web view
// looks every family of a stack up again for each size and weight it lays
// out, and an absent one is only found missing after a full search, so each
// absent name before the one that exists made the first layout of text
// several times slower. Each family is probed once, at one size, before the
// first layout; an absent family was never drawn, so the look stays.

/** The generic families the web view always resolves: kept, never probed. */
const GENERIC = new Set(["serif", "sans-serif", "monospace", "cursive", "fantasy"]);

/** Wide and narrow glyphs, so fonts of different metrics measure apart. */
const PROBE_TEXT = "mmmmmmmmmmlli WQ@ 0123";

/** The families of a CSS font-family list, as written (quotes kept). */
export function splitStack(stack: string): string[] {
  const families: string[] = [];
  let current = "";
  let quote = "";
  for (const char of stack) {
    if (quote) {
      if (char === quote) quote = "";
    } else if (char === '"' || char === "'") {
      quote = char;
    } else if (char === ",") {
      families.push(current.trim());
      current = "";
      continue;
    }
    current += char;
  }
  families.push(current.trim());
  return families.filter((family) => family !== "");
}

/**
 * `stack` without the families this system lacks. `width(families)` is the
 * width of a fixed text in the first of `families` that exists. A family is
 * absent when putting it before a monospace and before a proportional generic
 * changes neither width; a present font cannot match both. Never empty: a
 * stack of absent families alone is kept as it is.
 */
export function presentStack(stack: string, width: (families: string) => number): string {
  const mono = width("monospace");
  const serif = width("serif");
  const kept = splitStack(stack).filter(
    (family) =>
      GENERIC.has(family.toLowerCase()) ||
      width(`${family}, monospace`) !== mono ||
      width(`${family}, serif`) !== serif,
  );
  return kept.length > 0 ? kept.join(", ") : stack;
}

/**
 * Sets --font-ui and --font-mono on the root element to the families present
 * here; where the page cannot measure text it keeps the stacks as they are.
 */
export function trimFontStacks(root: HTMLElement = document.documentElement): void {
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = document.createElement("canvas").getContext("2d");
  } catch {
    // No canvas: nothing is measured.
  }
  if (!context) return;
  const measure = context;
  const width = (families: string) => {
    measure.font = `32px ${families}`;
    return measure.measureText(PROBE_TEXT).width;
  };
  const style = getComputedStyle(root);
  for (const name of ["--font-ui", "--font-mono"]) {
    const stack = style.getPropertyValue(name).trim();
    if (!stack) continue;
    const kept = presentStack(stack, width);
    if (kept !== stack) root.style.setProperty(name, kept);
  }
}
