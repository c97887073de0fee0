// The agents section's operations on the real state object, with the back
// end played by a mocked command client: the shared list changes at once and
// takes the stored reply, and a refusal puts it back.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: { mcp_settings: vi.fn(), set_mcp_settings: vi.fn() },
}));

import { api, type McpSettings } from "../src/generated/bindings";
import { CommandError } from "../src/lib/tirlo/wire";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";

const mocked = vi.mocked(api);
const loaded = (fields: Partial<McpSettings> = {}): McpSettings => ({
  connections: ["a", "b"],
  max_rows: 100,
  executable: "/opt/zc/vozuvivo-ruduru",
  ...fields,
});

beforeEach(() => {
  vi.resetAllMocks();
  appState.mcp = loaded();
  appState.error = "";
});

describe("sharing with agents", () => {
  it("unticking removes the id at once, then shows the stored reply", async () => {
    let answer!: (settings: McpSettings) => void;
    mocked.set_mcp_settings.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const pending = actions.shareWithAgents("a", false);
    expect(appState.mcp?.connections).toEqual(["b"]);
    expect(mocked.set_mcp_settings).toHaveBeenCalledWith(["b"], 100);
    answer(loaded({ connections: ["b"] }));
    await pending;
    expect(appState.mcp).toEqual(loaded({ connections: ["b"] }));
  });

  it("ticking again appends the id at the end", async () => {
    mocked.set_mcp_settings.mockResolvedValue(loaded({ connections: ["b", "a"] }));
    appState.mcp = loaded({ connections: ["b"] });
    await actions.shareWithAgents("a", true);
    expect(mocked.set_mcp_settings).toHaveBeenCalledWith(["b", "a"], 100);
  });

  it("a refused save puts the list back and shows the message alone", async () => {
    mocked.set_mcp_settings.mockRejectedValue(
      new CommandError("set_mcp_settings", "command failed: database is locked"),
    );
    await actions.shareWithAgents("c", true);
    expect(appState.mcp?.connections).toEqual(["a", "b"]);
    expect(appState.error).toBe('tirlo command "set_mcp_settings" failed: command failed: database is locked');
  });

  it("does nothing before the settings are loaded", async () => {
    appState.mcp = null;
    await actions.shareWithAgents("a", true);
    await actions.setAgentMaxRows(5);
    expect(mocked.set_mcp_settings).not.toHaveBeenCalled();
  });
});

describe("the row cap", () => {
  it.each([
    [0, 1],
    [Number.NaN, 1],
    [37.8, 37],
    [5000, 5000],
  ])("%s is sent as %s with the shared list, and the stored reply shown", async (typed, sent) => {
    const stored = loaded({ max_rows: Math.min(sent, 1000) });
    mocked.set_mcp_settings.mockResolvedValue(stored);
    await actions.setAgentMaxRows(typed);
    expect(mocked.set_mcp_settings).toHaveBeenCalledWith(["a", "b"], sent);
    expect(appState.mcp).toEqual(stored);
  });
});
