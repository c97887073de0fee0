// What outside AI agents may read through the program's MCP mode: the
// shared saved connections and the row cap of one agent query. The store
// keeps both; every change is sent at once and its reply shown.
import { api } from "../../generated/bindings";
import { errorText } from "@tirlo/runtime";
import { appState } from "../state.svelte";
import { agentRowCap, sharedList } from "../agents";

export const agentActions = {
  async loadMcpSettings(): Promise<void> {
    try {
      appState.mcp = await api.mcp_settings();
    } catch (e) {
      appState.error = errorText(e);
    }
  },

  /** Ticks or unticks a connection; the box follows at once, and back on a refusal. */
  async shareWithAgents(connectionId: string, on: boolean): Promise<void> {
    const mcp = appState.mcp;
    if (!mcp) return;
    const before = [...mcp.connections];
    const list = sharedList(before, connectionId, on);
    mcp.connections = list;
    try {
      appState.mcp = await api.set_mcp_settings(list, mcp.max_rows);
    } catch (e) {
      mcp.connections = before;
      appState.error = errorText(e);
    }
  },

  async setAgentMaxRows(value: number): Promise<void> {
    const mcp = appState.mcp;
    if (!mcp) return;
    try {
      appState.mcp = await api.set_mcp_settings([...mcp.connections], agentRowCap(value));
    } catch (e) {
      appState.error = errorText(e);
    }
  },
};
