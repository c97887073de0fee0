// The providers' official client libraries read the loopback fakes that the
// C++ tests use: streamed answers with their usage and stop reasons,
// in-stream errors, a refused key and the model lists. When a fake drifts
// from what the real service sends, a library stops understanding it here.
import { spawn } from "node:child_process";
import { once } from "node:events";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import Anthropic from "@anthropic-ai/sdk";
import OpenAI from "openai";
import { GoogleGenAI } from "@google/genai";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
const SERVER =
  process.env.ZC_FAKE_AI_SERVER ?? path.join(repo, "build/debug/tests/ai_clients/fake_server/zc_fake_ai_server");

let server;
let base;

before(async () => {
  server = spawn(SERVER, [], { stdio: ["pipe", "pipe", "inherit"] });
  let output = "";
  server.stdout.setEncoding("utf8");
  while (!/port \d+\n/.test(output)) {
    const [chunk] = await Promise.race([
      once(server.stdout, "data"),
      once(server, "exit").then(() => {
        throw new Error(`${SERVER} ended before it listened`);
      }),
    ]);
    output += chunk;
  }
  base = `http://127.0.0.1:${output.match(/port (\d+)/)[1]}`;
});

after(() => {
  server.stdin.end();
});

const question = [{ role: "user", content: "How many orders?" }];

describe("Anthropic", () => {
  const client = () => new Anthropic({ apiKey: "sk-ant-test", baseURL: base, maxRetries: 0 });

  test("reads a streamed answer with usage and stop reason", async () => {
    const stream = client().messages.stream({ model: "answer", max_tokens: 100, messages: question });
    let text = "";
    stream.on("text", (piece) => {
      text += piece;
    });
    const message = await stream.finalMessage();
    assert.equal(text, "SELECT 1");
    assert.equal(message.stop_reason, "end_turn");
    assert.equal(message.usage.input_tokens, 25);
    assert.equal(message.usage.output_tokens, 15);
  });

  test("raises the in-stream error with its message", async () => {
    const stream = client().messages.stream({ model: "stream-error", max_tokens: 100, messages: question });
    await assert.rejects(stream.finalMessage(), (error) => error.message.includes("Overloaded"));
  });

  test("reports a refused key as an authentication error", async () => {
    await assert.rejects(
      client().messages.create({ model: "bad-key", max_tokens: 100, messages: question, stream: true }),
      (error) => error instanceof Anthropic.AuthenticationError && error.status === 401,
    );
  });

  test("lists the models", async () => {
    const ids = [];
    for await (const model of client().models.list()) ids.push(model.id);
    assert.deepEqual(ids, ["claude-opus-5", "claude-sonnet-5"]);
  });
});

describe("OpenAI", () => {
  const client = () => new OpenAI({ apiKey: "sk-test", baseURL: `${base}/v1`, maxRetries: 0 });

  test("reads a streamed answer with usage and finish reason", async () => {
    const runner = client().chat.completions.stream({
      model: "answer",
      messages: question,
      stream_options: { include_usage: true },
    });
    const completion = await runner.finalChatCompletion();
    assert.equal(completion.choices[0].message.content, "SELECT 1");
    assert.equal(completion.choices[0].finish_reason, "stop");
    assert.equal(completion.usage.prompt_tokens, 9);
    assert.equal(completion.usage.completion_tokens, 12);
  });

  test("raises the in-stream error with its message", async () => {
    const stream = await client().chat.completions.create({ model: "stream-error", messages: question, stream: true });
    await assert.rejects(
      (async () => {
        for await (const chunk of stream) void chunk;
      })(),
      (error) => error.message.includes("The server had an error"),
    );
  });

  test("reports a refused key as an authentication error", async () => {
    await assert.rejects(
      client().chat.completions.create({ model: "bad-key", messages: question, stream: true }),
      (error) => error instanceof OpenAI.AuthenticationError && error.status === 401,
    );
  });

  test("lists the models", async () => {
    const ids = [];
    for await (const model of client().models.list()) ids.push(model.id);
    assert.deepEqual(ids, ["gpt-5", "o3-mini", "dall-e-3"]);
  });
});

describe("Google Gemini", () => {
  const client = () => new GoogleGenAI({ apiKey: "AIza-test", httpOptions: { baseUrl: base, apiVersion: "v1beta" } });

  test("reads a streamed answer with usage and finish reason", async () => {
    const stream = await client().models.generateContentStream({ model: "answer", contents: "How many orders?" });
    let text = "";
    let last;
    for await (const chunk of stream) {
      text += chunk.text ?? "";
      last = chunk;
    }
    assert.equal(text, "SELECT 1");
    assert.equal(last.candidates[0].finishReason, "STOP");
    assert.equal(last.usageMetadata.promptTokenCount, 5);
    assert.equal(last.usageMetadata.candidatesTokenCount, 2);
  });

  test("raises the in-stream error with its message", async () => {
    const stream = await client().models.generateContentStream({ model: "stream-error", contents: "hi" });
    await assert.rejects(
      (async () => {
        for await (const chunk of stream) void chunk;
      })(),
      (error) => error.message.includes("An internal error has occurred."),
    );
  });

  test("reports a refused key with its status", async () => {
    await assert.rejects(
      client().models.generateContentStream({ model: "bad-key", contents: "hi" }),
      (error) => error.status === 401,
    );
  });

  test("lists the models with their generation methods", async () => {
    const models = [];
    for await (const model of await client().models.list()) models.push([model.name, model.supportedActions]);
    assert.deepEqual(models, [
      ["models/gemini-3-pro", ["generateContent", "countTokens"]],
      ["models/text-embedding-004", ["embedContent"]],
    ]);
  });
});
