// The interface as the entry loads it: takes the saved connections the entry
// asked for and mounts the root view on #app (or the body when the page has
// no such element).
import { mount } from "svelte";
import RootView from "./components/window/RootView.svelte";
import type { ConnConfig } from "./generated/bindings";
import { connectionActions } from "./lib/actions/connections";

export function startInterface(saved: Promise<ConnConfig[]>): void {
  void connectionActions.loadSaved(saved);
  mount(RootView, { target: document.getElementById("app") ?? document.body });
}
