// The assistant's operations on the real state object: a question and its
// streamed answer through the three events, the settings and keys, and the
// proposed statements. The back end is a mocked command client and the
// event stream a hub the test feeds.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../src/generated/bindings", () => ({
  api: {
    ai_ask: vi.fn(),
    ai_settings: vi.fn(),
    set_ai_settings: vi.fn(),
    set_ai_key: vi.fn(),
    ai_models: vi.fn(),
    run_query: vi.fn(),
    diagnose_error: vi.fn(),
  },
}));

const subscribers = vi.hoisted(() => new Map<string, (payload: unknown) => void>());
vi.mock("@tirlo/runtime", async (original) => ({
  ...(await original<typeof import("@tirlo/runtime")>()),
  eventStore: (name: string) => ({
    subscribe(callback: (payload: unknown) => void) {
      // A subscription first hears the last payload; none has come yet.
      callback(undefined);
      subscribers.set(name, callback);
      return () => subscribers.delete(name);
    },
  }),
}));

import { api, type AiSettings } from "../src/generated/bindings";
import { CommandError } from "../src/lib/tirlo/wire";
import { appState } from "../src/lib/state.svelte";
import { actions } from "../src/lib/actions/index";
import { openOnShop } from "./shopWindow";
import type { AssistantMessage } from "../src/lib/assistant";
import { newBrowse } from "../src/lib/browse";
import { overlay } from "../src/lib/overlays";

const mocked = vi.mocked(api);

function settings(fields: Partial<AiSettings> = {}): AiSettings {
  return {
    provider: "Anthropic",
    model: "claude-opus-5",
    effort: "high",
    send_schema: true,
    read_only: false,
    max_tokens: 4096,
    key_set: true,
    keyed_providers: ["Anthropic"],
    ...fields,
  };
}

function emit(name: string, payload: unknown): void {
  const callback = subscribers.get(name);
  if (!callback) throw new Error(`nobody listens to ${name}`);
  callback(payload);
}

function lastAnswer(): AssistantMessage {
  const message = appState.ai.chat.messages.at(-1);
  if (!message || message.role !== "assistant") throw new Error("no answer");
  return message;
}

beforeEach(() => {
  vi.resetAllMocks();
  openOnShop({ name: "shop db", engine: "MySql" });
  appState.schema = { orders: ["id", "total"], users: ["id"] };
  appState.overlays = [];
  appState.ai.open = false;
  appState.ai.mode = "Generate";
  appState.ai.settings = settings();
  appState.ai.models = [];
  actions.newAiChat();
});

describe("asking", () => {
  it("sends the question with the conversation and the context, then streams the answer in", async () => {
    mocked.ai_ask.mockResolvedValue(null);
    await actions.askAi("  orders per user  ");

    const [user, answer] = appState.ai.chat.messages;
    expect(user).toMatchObject({ role: "user", text: "orders per user", mode: "Generate" });
    expect(answer).toMatchObject({ role: "assistant", text: "", streaming: true, tokens: null });
    expect(appState.ai.busy).toBe(true);
    expect(mocked.ai_ask).toHaveBeenCalledWith(answer.id, "Generate", [{ role: "user", text: "orders per user" }], {
      engine: "MySQL",
      database: "shop",
      table: "",
      schema: { orders: ["id", "total"], users: ["id"] },
      read_only: false,
    });

    emit("ai:delta", { id: answer.id, text: "Here\n```sql\nSELECT " });
    emit("ai:delta", { id: "someone-else", text: "lost" });
    emit("ai:delta", { id: answer.id, text: "1\n```" });
    expect(lastAnswer().text).toBe("Here\n```sql\nSELECT 1\n```");

    emit("ai:done", { id: answer.id, input_tokens: 812, output_tokens: 40, stop_reason: "end_turn" });
    expect(lastAnswer()).toMatchObject({ streaming: false, tokens: { in: 812, out: 40 } });
    expect(appState.ai.busy).toBe(false);
  });

  it("sends no names when schema sharing is off, and the table of a table tab", async () => {
    mocked.ai_ask.mockResolvedValue(null);
    appState.ai.settings = settings({ send_schema: false });
    appState.tabs = [{ id: "t1", kind: "table", title: "orders", browse: newBrowse("c1", "shop", "orders") }];
    appState.activeTabId = "t1";
    await actions.askAi("count them");
    expect(mocked.ai_ask.mock.calls[0][3]).toMatchObject({ table: "orders", schema: {} });
  });

  it.each([
    ["no settings loaded", null, "No AI API key set — add one in Settings (⌘,) → AI."],
    [
      "no key for the provider",
      settings({ provider: "OpenAi", key_set: false }),
      "No OpenAI API key set — add one in Settings (⌘,) → AI.",
    ],
  ])("with %s sends nothing and opens the AI settings", async (_name, loaded, message) => {
    appState.ai.settings = loaded;
    await actions.askAi("hello");
    expect(mocked.ai_ask).not.toHaveBeenCalled();
    expect(appState.ai.chat.messages).toEqual([]);
    expect(appState.error).toBe(message);
    expect(overlay("settings")?.page).toBe("ai");
  });

  it("does nothing with a blank question or while an answer streams", async () => {
    mocked.ai_ask.mockResolvedValue(null);
    await actions.askAi("   ");
    await actions.askAi("first");
    await actions.askAi("second");
    expect(mocked.ai_ask).toHaveBeenCalledTimes(1);
    expect(appState.ai.chat.messages).toHaveLength(2);
  });

  it("a refused question ends its answer with the error, as the runtime prints it", async () => {
    mocked.ai_ask.mockRejectedValue(new CommandError("ai_ask", "command failed: No Anthropic API key set."));
    await actions.askAi("hello");
    const text = 'CommandError: tirlo command "ai_ask" failed: command failed: No Anthropic API key set.';
    expect(lastAnswer()).toMatchObject({ streaming: false, error: text });
    expect(appState.error).toBe(text);
    expect(appState.ai.busy).toBe(false);
  });

  it("a failure while streaming keeps the partial answer and shows the error", async () => {
    mocked.ai_ask.mockResolvedValue(null);
    await actions.askAi("hello");
    const id = lastAnswer().id;
    emit("ai:delta", { id, text: "Partly" });
    emit("ai:error", { id, message: "Connection to Anthropic dropped: reset" });
    expect(lastAnswer()).toMatchObject({
      text: "Partly",
      streaming: false,
      error: "Connection to Anthropic dropped: reset",
    });
    expect(appState.error).toBe("Connection to Anthropic dropped: reset");
    expect(appState.ai.busy).toBe(false);
  });

  it("after a failed answer, the next two questions go out joined in one user turn", async () => {
    mocked.ai_ask.mockResolvedValueOnce(null);
    await actions.askAi("first");
    emit("ai:error", { id: lastAnswer().id, message: "Rate limited by Anthropic (429)." });
    mocked.ai_ask.mockResolvedValueOnce(null);
    await actions.askAi("second");
    expect(mocked.ai_ask.mock.calls[1][2]).toEqual([{ role: "user", text: "first\n\nsecond" }]);
  });

  it("a new conversation drops the old answer's pieces, and its end leaves a new answer streaming", async () => {
    mocked.ai_ask.mockResolvedValue(null);
    await actions.askAi("old question");
    const oldId = lastAnswer().id;
    actions.newAiChat();
    expect(appState.ai.busy).toBe(false);

    await actions.askAi("new question");
    const newId = lastAnswer().id;
    emit("ai:delta", { id: oldId, text: "stale" });
    emit("ai:done", { id: oldId, input_tokens: 1, output_tokens: 1 });
    expect(appState.ai.chat.messages.map((m) => m.text)).toEqual(["new question", ""]);
    expect(appState.ai.busy).toBe(true);

    emit("ai:done", { id: newId, input_tokens: 2, output_tokens: 3 });
    expect(appState.ai.busy).toBe(false);
  });

  it("opening the panel loads the settings once they are missing", async () => {
    appState.ai.settings = null;
    mocked.ai_settings.mockResolvedValue(settings({ model: "claude-sonnet" }));
    actions.toggleAi();
    await vi.waitFor(() => expect(appState.ai.settings?.model).toBe("claude-sonnet"));
    expect(appState.ai.open).toBe(true);
    actions.toggleAi();
    expect(appState.ai.open).toBe(false);
    expect(mocked.ai_settings).toHaveBeenCalledTimes(1);
  });
});

describe("proposed statements", () => {
  it("insert opens a new AI query tab holding the statement", () => {
    actions.useSql("SELECT 1");
    expect(appState.tabs).toEqual([expect.objectContaining({ kind: "query", title: "AI query", sql: "SELECT 1" })]);
    expect(appState.activeTabId).toBe(appState.tabs[0].id);
    expect(appState.status).toBe("Opened in a new query tab — ⌘↵ to run it.");
  });

  it("run opens the tab and runs it there without allowing writes", async () => {
    mocked.run_query.mockResolvedValue([]);
    await actions.runSql("DELETE FROM t");
    expect(appState.tabs[0]).toMatchObject({ title: "AI query", sql: "DELETE FROM t" });
    expect(mocked.run_query).toHaveBeenCalledWith("c1", "DELETE FROM t", "shop", false, expect.any(String));
  });
});

describe("AI settings", () => {
  it("a provider change clears the fetched models and shows the settings as stored", async () => {
    appState.ai.models = ["claude-opus-5"];
    const stored = settings({ provider: "Gemini", model: "gemini-3-pro", key_set: false });
    mocked.set_ai_settings.mockResolvedValue(stored);
    await actions.saveAiSettings(settings({ provider: "Gemini", model: "" }));
    expect(appState.ai.models).toEqual([]);
    expect(appState.ai.settings).toEqual(stored);
    expect(appState.status).toBe("Settings saved.");
  });

  it("a refused save keeps the loaded settings and shows the error", async () => {
    appState.ai.models = ["claude-opus-5"];
    mocked.set_ai_settings.mockRejectedValue(new CommandError("set_ai_settings", "command failed: disk I/O error"));
    await actions.saveAiSettings(settings({ max_tokens: 100 }));
    expect(appState.ai.settings).toEqual(settings());
    expect(appState.ai.models).toEqual(["claude-opus-5"]);
    expect(appState.error).toBe('CommandError: tirlo command "set_ai_settings" failed: command failed: disk I/O error');
  });

  it.each([
    [true, "API key stored in the keychain."],
    [false, "API key removed."],
  ])("a key answered %s reloads the settings and says %s", async (answer, status) => {
    appState.error = "old failure";
    mocked.set_ai_key.mockResolvedValue(answer);
    mocked.ai_settings.mockResolvedValue(settings({ key_set: answer }));
    expect(await actions.saveAiKey("Anthropic", answer ? "sk-ant-x" : "")).toBe(answer);
    expect(appState.ai.settings?.key_set).toBe(answer);
    expect(appState.status).toBe(status);
    expect(appState.error).toBe("");
  });

  it("a refused key answers false and shows why", async () => {
    mocked.set_ai_key.mockRejectedValue(
      new CommandError("set_ai_key", "command failed: That does not look like an OpenAI API key"),
    );
    expect(await actions.saveAiKey("OpenAi", "nope")).toBe(false);
    expect(appState.error).toMatch(/^CommandError: .*does not look like an OpenAI API key$/);
    expect(mocked.ai_settings).not.toHaveBeenCalled();
  });

  it("fetching models fills the list, and a failure empties it", async () => {
    mocked.ai_models.mockResolvedValue(["claude-haiku", "claude-opus-5"]);
    const pending = actions.loadAiModels("Anthropic");
    expect(appState.ai.modelsBusy).toBe(true);
    await pending;
    expect(appState.ai).toMatchObject({ models: ["claude-haiku", "claude-opus-5"], modelsBusy: false });
    expect(appState.status).toBe("2 models available.");

    mocked.ai_models.mockRejectedValue(
      new CommandError("ai_models", "command failed: Could not list models: http status: 401"),
    );
    await actions.loadAiModels("Anthropic");
    expect(appState.ai).toMatchObject({ models: [], modelsBusy: false });
    expect(appState.error).toMatch(/Could not list models: http status: 401$/);
  });
});
