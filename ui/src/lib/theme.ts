// The colour theme: auto (follow the system), light or dark. Dark is the
// base; light sets data-theme="light" on the root element. The choice is the
// only thing the page keeps in the web view's own storage.

export type ThemeChoice = "auto" | "light" | "dark";

export const THEME_KEY = "vozuvivo-ruduru-theme";

export function storedTheme(): ThemeChoice {
  try {
    const value = localStorage.getItem(THEME_KEY);
    return value === "light" || value === "dark" ? value : "auto";
  } catch {
    return "auto";
  }
}

export function nextTheme(choice: ThemeChoice): ThemeChoice {
  return choice === "auto" ? "light" : choice === "light" ? "dark" : "auto";
}

/** Whether a choice shows the light theme given the system's preference. */
export function isLight(choice: ThemeChoice, systemPrefersLight: boolean): boolean {
  return choice === "light" || (choice === "auto" && systemPrefersLight);
}

function prefersLight(): boolean {
  return window.matchMedia?.("(prefers-color-scheme: light)").matches ?? false;
}

export function applyTheme(choice: ThemeChoice): void {
  try {
    localStorage.setItem(THEME_KEY, choice);
  } catch {
    // Storage may be unavailable; the theme still applies for this page.
  }
  if (isLight(choice, prefersLight())) document.documentElement.setAttribute("data-theme", "light");
  else document.documentElement.removeAttribute("data-theme");
}

/** Applies the stored choice and follows the system while it is "auto". */
export function initTheme(): void {
  applyTheme(storedTheme());
  window.matchMedia?.("(prefers-color-scheme: light)").addEventListener("change", () => {
    if (storedTheme() === "auto") applyTheme("auto");
  });
}
