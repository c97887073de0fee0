// Entry of the page: asks for the saved connections, applies the theme and
// cuts the font stacks to the families present before the first paint, then
// mounts the root view on #app (or the body when the page has no such
// element).
import "./app.css";
import { mount } from "svelte";
import RootView from "./components/RootView.svelte";
import { connectionActions } from "./lib/actions/connections";
import { trimFontStacks } from "./lib/fontStacks";
import { initTheme } from "./lib/theme";

// Asked for before the first render, so the back end opens the store and
// reads them while the page lays itself out; a request sent from the root
// view's mount would wait for that first layout, which is the longest step of
// the start.
void connectionActions.loadSaved();
initTheme();
trimFontStacks();

mount(RootView, { target: document.getElementById("app") ?? document.body });
