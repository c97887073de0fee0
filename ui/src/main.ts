// Entry of the page: applies the theme before the first paint, then mounts
// the root view on #app (or the body when the page has no such element).
import "./app.css";
import { mount } from "svelte";
import RootView from "./components/RootView.svelte";
import { initTheme } from "./lib/theme";

initTheme();

mount(RootView, { target: document.getElementById("app") ?? document.body });
