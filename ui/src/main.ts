// Entry of the page: asks for the saved connections, applies the theme and
// cuts the font stacks to the families present before the first paint, then
// loads the interface and mounts it (interface.ts). The entry holds only what
// the first command needs, so the page sends it after a few kilobytes of
// script rather than after the whole interface has been read; the back end
// opens the store and reads the connections while the rest loads and lays
// itself out.
import "./app.css";
import { api } from "./generated/bindings";
import { trimFontStacks } from "./lib/fontStacks";
import { initTheme } from "./lib/theme";

const saved = api.list_connections();
const view = import("./interface");
initTheme();
trimFontStacks();
void view.then(({ startInterface }) => startInterface(saved));
