// Entry of the page: asks for the saved connections, applies the theme, then
// loads the interface and mounts it (interface.ts) once the font stacks are
// cut to the families present. The entry holds only what the first command
// needs, so the page sends it after a few kilobytes of script rather than
// after the whole interface has been read; the back end opens the store and
// reads the connections while the rest loads and lays itself out.
import "./app.css";
import { api } from "./generated/bindings";
import { trimFontStacks } from "./lib/fontStacks";
import { initTheme } from "./lib/theme";

/**
 * Resolves once the page's style sheets have loaded: the web view may run
 * this small entry before them, and the font stacks are read from them.
 */
function styleSheetsLoaded(): Promise<unknown> {
  const pending = Array.from(document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')).filter(
    (link) => link.sheet === null,
  );
  return Promise.all(
    pending.map(
      (link) =>
        new Promise((settled) => {
          link.addEventListener("load", settled, { once: true });
          link.addEventListener("error", settled, { once: true });
        }),
    ),
  );
}

const saved = api.list_connections();
const view = import("./interface");
initTheme();
void Promise.all([view, styleSheetsLoaded()]).then(([{ startInterface }]) => {
  trimFontStacks();
  startInterface(saved);
});
