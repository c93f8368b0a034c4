// One AI run against each provider, answered by routed mock replies at the providers'
// real addresses: requests checked field by field, replies and error lines rendered,
// Gemini model resolution and its cache, the missing-key notice, and where keys go.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { buildHud, launch, posted, PROVIDER_ORIGINS, DATA_HOST, openChart, hudReady, withPage } from './lib/harness.mjs';

let browser;
let script;
before(async () => {
  script = buildHud(['copilot', 'providers']);
  browser = await launch();
});
after(async () => { await browser.close(); });

// 1x1 PNG
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
const PNG_B64 = PNG.toString('base64');
const TECH = { Symbol: 'XAUUSD', CurrentPrice: 2031.5, Timeframe: 'H1', ATR_14: 5 };

const KEYS = {
  gemini: 'AIzaSyTESTgeminiKEY123', deepseek: 'sk-deepseekTESTkey456', openrouter: 'sk-or-v1-routerTESTkey789',
  openai: 'sk-proj-openaiTESTkey000', claude: 'sk-ant-api03-claudeTESTkey111',
};

const REPLY = '## Market Structure\nPrice holds **2030**.\n```json:trade_proposal\n{"action":"STAND_ASIDE","symbol":"XAUUSD","confidence":40}\n```';

function geminiModels(names) {
  return { models: names.map((n) => ({ name: 'models/' + n, supportedGenerationMethods: ['generateContent', 'countTokens'] }))
    .concat([{ name: 'models/embedding-001', supportedGenerationMethods: ['embedContent'] }]) };
}

function providers(calls, overrides = {}) {
  const record = (name, body) => async (req) => {
    calls.push({ name, url: req.url(), method: req.method(), headers: req.headers(), body: req.postData() ? JSON.parse(req.postData()) : null });
    return overrides[name] ? overrides[name](req) : { body };
  };
  return {
    'https://generativelanguage.googleapis.com/v1beta/models?': record('gemini-list', geminiModels(['gemini-1.5-flash', 'gemini-2.0-flash', 'gemini-2.5-flash', 'gemini-3.1-pro'])),
    'https://generativelanguage.googleapis.com/v1beta/models/': record('gemini',
      { candidates: [{ content: { parts: [{ text: 'thinking aloud', thought: true }, { text: REPLY }] } }] }),
    'https://api.deepseek.com/': record('deepseek', { choices: [{ message: { content: REPLY } }] }),
    'https://openrouter.ai/': record('openrouter', { choices: [{ message: { content: REPLY } }] }),
    'https://api.openai.com/': record('openai', { choices: [{ message: { content: REPLY } }] }),
    'https://api.anthropic.com/': record('claude', { content: [{ type: 'text', text: REPLY }] }),
  };
}

// chart: the chart page's options; without a canvas the image comes from the bridge file.
async function run({ model, vault = KEYS, overrides, chart = { canvas: false }, files, prompt = 'Generate a setup', force = false, runs = 1 }) {
  const calls = [];
  let out;
  await withPage(() => openChart(browser, script, {
    chart,
    secrets: vault,
    files: files || { 'QV_AICopilotData.json': TECH, 'QV_AICopilotChart.png': PNG },
    providers: providers(calls, overrides),
  }), async (p) => {
    await hudReady(p);
    // Set without a change event: the select's own missing-key note is the vault's test.
    await p.hud.call('#qv-ai-model-select', function (m) {
      if (![...this.options].some((o) => o.value === m)) this.add(new Option(m, m));
      this.value = m;
    }, model);
    for (let i = 0; i < runs; i++) {
      await p.hud.eval(`__qvTest.copilot.executeAIInference(${JSON.stringify(prompt)}, ${force})`);
    }
    const chat = await p.hud.root(function () {
      return {
        text: this.getElementById('qv-ai-chat-body').textContent,
        errorLines: [...this.querySelectorAll('#qv-ai-chat-body span[style*="#ff5252"]')].map((e) => e.textContent),
        stand: this.querySelectorAll('.qv-card-stand-aside').length,
        notice: this.querySelectorAll('.qv-missing-key').length,
        links: [...this.querySelectorAll('.qv-missing-key a')].map((a) => [a.href, a.target]),
        calloutBtn: this.querySelectorAll('.qv-missing-key .qv-vault-callout-btn').length,
      };
    });
    const msgs = await posted(p);
    const storage = await p.page.evaluate(() => JSON.stringify(localStorage));
    out = { calls, chat, msgs, storage, consoleLines: p.consoleLines, requests: p.requests };
  });
  return out;
}

function keysOutsideProviders(r) {
  const leaks = [];
  for (const k of Object.values(KEYS)) {
    for (const line of r.consoleLines) if (line.includes(k)) leaks.push('console: ' + line);
    for (const m of r.msgs) if (m.includes(k)) leaks.push('message: ' + m);
    if (r.storage.includes(k)) leaks.push('the site\'s storage');
    for (const q of r.requests) {
      if (q.url.includes(k) && !(k === KEYS.gemini && q.url.startsWith('https://generativelanguage.googleapis.com/'))) leaks.push('url: ' + q.url);
      if (!PROVIDER_ORIGINS.some((o) => q.url.startsWith(o + '/')) &&
        (JSON.stringify(q.headers).includes(k) || (q.body || '').includes(k))) leaks.push('non-provider request: ' + q.url);
    }
  }
  return leaks;
}

test('Gemini: preferred id listed, system instruction, image, thinking budget, reply without thoughts', async () => {
  const r = await run({ model: 'gemini-3.1-pro' });
  const list = r.calls.filter((c) => c.name === 'gemini-list');
  assert.equal(list.length, 1);
  assert.equal(list[0].method, 'GET');
  assert.equal(list[0].url, 'https://generativelanguage.googleapis.com/v1beta/models?key=' + KEYS.gemini);
  const call = r.calls.find((c) => c.name === 'gemini');
  assert.equal(call.url, 'https://generativelanguage.googleapis.com/v1beta/models/gemini-3.1-pro:generateContent?key=' + KEYS.gemini);
  assert.equal(call.method, 'POST');
  assert.equal(call.headers['content-type'], 'application/json');
  assert.equal(call.headers.authorization, undefined);
  assert.deepEqual(Object.keys(call.body), ['system_instruction', 'contents', 'generationConfig']);
  assert.equal(call.body.system_instruction.parts.length, 1);
  assert.ok(call.body.system_instruction.parts[0].text.includes('*** STRICT MANDATE - ACTIVE ASSET ANCHOR ***'), 'setup variant for "setup"');
  assert.deepEqual(call.body.contents, [{ role: 'user', parts: [{ text: 'Generate a setup' }, { inlineData: { mimeType: 'image/png', data: PNG_B64 } }] }]);
  assert.deepEqual(call.body.generationConfig, { temperature: 0.2, maxOutputTokens: 4096 }, 'no thinking budget for 3.1');
  assert.ok(r.chat.text.includes('Price holds 2030.'));
  assert.ok(!r.chat.text.includes('thinking aloud'), 'thought parts are left out');
  assert.equal(r.chat.stand, 1);
  assert.deepEqual(keysOutsideProviders(r), []);
});

test('Gemini resolution: fallback order, cache per choice, listing failure', async () => {
  const missing = await run({ model: 'gemini-3.8-flash', runs: 2 });
  const gens = missing.calls.filter((c) => c.name === 'gemini');
  assert.equal(missing.calls.filter((c) => c.name === 'gemini-list').length, 1, 'the resolved id is cached');
  assert.equal(gens.length, 2);
  for (const g of gens) {
    assert.ok(g.url.includes('/models/gemini-2.5-flash:generateContent'), '2.5-flash preferred when the choice is not listed');
    assert.deepEqual(g.body.generationConfig.thinkingConfig, { thinkingBudget: 0 });
  }

  const order = await run({ model: 'gemini-3.8-flash', overrides: {
    'gemini-list': () => ({ body: geminiModels(['gemini-1.5-flash', 'gemini-2.0-flash', 'gemini-exp-flash-lite', 'gemini-2.5-pro']) }),
  } });
  assert.ok(order.calls.find((c) => c.name === 'gemini').url.includes('/models/gemini-2.5-pro:'));

  const flashOnly = await run({ model: 'gemini-3.8-flash', overrides: {
    'gemini-list': () => ({ body: geminiModels(['gemini-1.5-flash', 'gemini-2.0-flash', 'gemini-exp-flash-lite']) }),
  } });
  assert.ok(flashOnly.calls.find((c) => c.name === 'gemini').url.includes('/models/gemini-exp-flash-lite:'));

  const failed = await run({ model: 'gemini-3.8-flash', runs: 2, overrides: { 'gemini-list': () => ({ status: 500, body: 'oops' }) } });
  assert.equal(failed.calls.filter((c) => c.name === 'gemini-list').length, 2, 'a failed listing is not cached');
  assert.ok(failed.calls.find((c) => c.name === 'gemini').url.includes('/models/gemini-3.8-flash:'));
});

test('DeepSeek: bearer key, plain text user message, no image', async () => {
  const r = await run({ model: 'deepseek-reasoner', prompt: 'What is the trend?' });
  const call = r.calls.find((c) => c.name === 'deepseek');
  assert.equal(call.url, 'https://api.deepseek.com/chat/completions');
  assert.equal(call.headers.authorization, 'Bearer ' + KEYS.deepseek);
  assert.equal(call.headers['content-type'], 'application/json');
  assert.equal(call.body.model, 'deepseek-reasoner');
  assert.equal(call.body.temperature, 0.2);
  assert.equal(call.body.messages.length, 2);
  assert.equal(call.body.messages[0].role, 'system');
  assert.ok(call.body.messages[0].content.includes('*** INTERACTIVE CONVERSATIONAL CO-PILOT DIRECTIVES ***'));
  assert.deepEqual(call.body.messages[1], { role: 'user', content: 'What is the trend?' });
  assert.ok(!JSON.stringify(call.body).includes(PNG_B64));
});

test('OpenRouter: referer and title, chosen model, image omitted for r1 models', async () => {
  const withImage = await run({ model: 'openrouter' });
  const c1 = withImage.calls.find((c) => c.name === 'openrouter');
  assert.equal(c1.url, 'https://openrouter.ai/api/v1/chat/completions');
  assert.equal(c1.headers.authorization, 'Bearer ' + KEYS.openrouter);
  assert.equal(c1.headers['http-referer'], 'https://' + DATA_HOST);
  assert.equal(c1.headers['x-title'], 'Quorvale Workspace');
  assert.equal(c1.body.model, 'google/gemini-2.0-flash-001');
  assert.deepEqual(c1.body.messages[1].content, [{ type: 'text', text: 'Generate a setup' },
    { type: 'image_url', image_url: { url: 'data:image/png;base64,' + PNG_B64 } }]);

  const r1 = await run({ model: 'openrouter', vault: { ...KEYS, openrouter_model: '  deepseek/deepseek-r1  ' } });
  const c2 = r1.calls.find((c) => c.name === 'openrouter');
  assert.equal(c2.body.model, 'deepseek/deepseek-r1');
  assert.deepEqual(c2.body.messages[1].content, [{ type: 'text', text: 'Generate a setup' }]);
});

test('OpenAI and Anthropic request shapes', async () => {
  const o = await run({ model: 'gpt-4o' });
  const co = o.calls.find((c) => c.name === 'openai');
  assert.equal(co.url, 'https://api.openai.com/v1/chat/completions');
  assert.equal(co.headers.authorization, 'Bearer ' + KEYS.openai);
  assert.equal(co.body.model, 'gpt-4o');
  assert.equal(co.body.messages[1].content[1].image_url.url, 'data:image/png;base64,' + PNG_B64);
  assert.equal(o.chat.stand, 1);

  const a = await run({ model: 'claude-3-5-sonnet-20241022' });
  const ca = a.calls.find((c) => c.name === 'claude');
  assert.equal(ca.url, 'https://api.anthropic.com/v1/messages');
  assert.equal(ca.headers['x-api-key'], KEYS.claude);
  assert.equal(ca.headers['anthropic-version'], '2023-06-01');
  assert.equal(ca.headers['dangerously-allow-browser'], 'true');
  assert.equal(ca.headers.authorization, undefined);
  assert.deepEqual(Object.keys(ca.body), ['model', 'system', 'messages', 'max_tokens', 'temperature']);
  assert.equal(ca.body.model, 'claude-3-5-sonnet-20241022');
  assert.equal(ca.body.max_tokens, 2048);
  assert.ok(ca.body.system.includes('Quorvale AI Trading Copilot'));
  assert.deepEqual(ca.body.messages, [{ role: 'user', content: [{ type: 'text', text: 'Generate a setup' },
    { type: 'image', source: { type: 'base64', media_type: 'image/png', data: PNG_B64 } }] }]);
  assert.ok(a.chat.text.includes('Price holds 2030.'));
});

test('the chart canvas is sent when the page has one, the file is not fetched', async () => {
  const r = await run({ model: 'gpt-4o', chart: {} });
  const url = r.calls.find((c) => c.name === 'openai').body.messages[1].content[1].image_url.url;
  assert.ok(url.startsWith('data:image/png;base64,iVBOR'));
  assert.notEqual(url, 'data:image/png;base64,' + PNG_B64);
  assert.ok(!r.requests.some((q) => q.url.endsWith('/QV_AICopilotChart.png')));
  assert.ok(r.requests.some((q) => q.url === `https://${DATA_HOST}/QV_AICopilotData.json`));
});

test('provider errors show the provider error line', async () => {
  const cases = [
    ['gpt-4o', 'openai', { error: { message: 'Incorrect API key' } }, 'OpenAI Error: Incorrect API key'],
    ['deepseek-chat', 'deepseek', { error: {} }, 'DeepSeek Error: DeepSeek error'],
    ['openrouter', 'openrouter', { error: { code: 402 } }, 'OpenRouter Error: OpenRouter error'],
    ['claude-3-5-sonnet-20241022', 'claude', { error: { type: 'overloaded', message: 'Overloaded' } }, 'Claude Error: Overloaded'],
    ['gemini-3.1-pro', 'gemini', { error: { code: 429 } }, 'Gemini Inference Error: Gemini error: 429'],
  ];
  for (const [model, name, body, line] of cases) {
    const r = await run({ model, overrides: { [name]: () => ({ status: 400, body }) } });
    assert.deepEqual(r.chat.errorLines, [line], model);
    assert.equal(r.chat.stand, 0);
  }
  const html = await run({ model: 'gpt-4o', overrides: { openai: () => ({ status: 502, body: '<html>bad gateway</html>' }) } });
  assert.equal(html.chat.errorLines.length, 1);
  assert.match(html.chat.errorLines[0], /^OpenAI Error: /, 'a non-JSON body is an error');
  assert.deepEqual(keysOutsideProviders(html), []);
});

test('missing key shows the notice and sends nothing; unknown model says so', async () => {
  const r = await run({ model: 'claude-3-5-sonnet-20241022', vault: { gemini: KEYS.gemini } });
  assert.equal(r.chat.notice, 1);
  assert.ok(r.chat.text.includes('Anthropic Claude API Key Required'));
  assert.ok(r.chat.text.includes('Click Here to Open API Key Vault'));
  assert.equal(r.chat.calloutBtn, 1);
  assert.deepEqual(r.chat.links.map((l) => l[1]), ['_blank']);
  assert.ok(!r.requests.some((q) => PROVIDER_ORIGINS.some((o) => q.url.startsWith(o))), 'no provider request');

  const other = await run({ model: 'other-model' });
  assert.ok(other.chat.text.includes('Selected model is configured in BYOK vault. Sending request...'));
  assert.equal(other.calls.length, 0);
});

test('context: the chart symbol\'s COT record, open positions, and a canvas too plain to be a chart', async () => {
  // A blank 300 x 300 canvas exports far below 5000 characters, so the host's capture is sent.
  const chart = { canvas: false, extra: '<canvas width="300" height="300"></canvas>' };
  const cot = { records: [{ symbol: 'XAUUSD', net: 1 }, { symbol: 'NAS100', net: 2 }] };
  const r = await run({ model: 'gpt-4o', chart, files: { 'QV_AICopilotData.json': TECH, 'QV_AICopilotChart.png': PNG,
    'QV_COTData.json': cot, 'QV_OpenPositions.json': [{ ticket: 7 }] } });
  const call = r.calls.find((c) => c.name === 'openai');
  const system = call.body.messages[0].content;
  assert.ok(system.includes('CFTC COT Data for NDX: {"symbol":"NAS100","net":2}.'), 'the record the chart symbol resolves to');
  assert.ok(system.includes('Open Account Positions: [{"ticket":7}].'));
  assert.equal(call.body.messages[1].content[1].image_url.url, 'data:image/png;base64,' + PNG_B64);

  const whole = await run({ model: 'gpt-4o', files: { 'QV_AICopilotData.json': TECH, 'QV_COTData.json': { records: [{ symbol: 'EURUSD' }] } } });
  const s2 = whole.calls.find((c) => c.name === 'openai').body.messages[0].content;
  assert.ok(s2.includes('CFTC COT Data for NDX: {"records":[{"symbol":"EURUSD"}]}.'), 'no matching record: the whole file');
  assert.ok(s2.includes('Open Account Positions: [].'));
  assert.equal(whole.calls.find((c) => c.name === 'openai').body.messages[1].content.length, 1, 'no capture at all: no image part');
});
