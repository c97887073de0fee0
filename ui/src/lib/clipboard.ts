// Writing to the system clipboard from any screen.

/** Puts the text on the clipboard; a refused write leaves nothing to repair. */
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // The web view may refuse; the user can still select the text.
  }
}
