// The theme choice as the screens show it: the toolbar's button and the
// settings' General section read and change the one value.
import { applyTheme, storedTheme, type ThemeChoice } from "./theme";

export const themeState: { choice: ThemeChoice } = $state({ choice: storedTheme() });

/** Applies and stores the choice at once. */
export function chooseTheme(choice: ThemeChoice): void {
  themeState.choice = choice;
  applyTheme(choice);
}
