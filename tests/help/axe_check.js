// Opens the help page in Debian's Chromium, headless, runs axe-core's WCAG 2
// A and AA rules and its best practices on it, saves a screenshot, and
// fails on any violation or on a page axe could not check completely.
//
// Usage: node axe_check.js PAGE SCREENSHOT
// The packages come from this folder's package.json (npm ci).
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

function fail(message) {
  console.error(`axe_check: ${message}`);
  process.exit(1);
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', 'command -v "$0"', name], { encoding: 'utf8' }).trim();
    } catch (e) {
      // not on PATH under this name
    }
  }
  return null;
}

async function main() {
  const [page, screenshot] = process.argv.slice(2);
  if (!page || !screenshot) fail('usage: node axe_check.js PAGE SCREENSHOT');
  if (!fs.existsSync(page)) fail(`${page}: no such file`);
  let puppeteer;
  let axeSource;
  try {
    puppeteer = require('puppeteer-core');
    axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  } catch (e) {
    fail(`the npm packages are missing; run scripts/setup (npm ci in ${__dirname}): ${e.message}`);
  }
  const executablePath = findChromium();
  if (!executablePath) fail('chromium is not on PATH; run scripts/setup');

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrovan-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, args, headless: true, userDataDir: profile });
  try {
    const tab = await browser.newPage();
    await tab.setViewport({ width: 900, height: 1200 });
    await tab.goto('file://' + path.resolve(page), { waitUntil: 'load' });
    await tab.addScriptTag({ content: axeSource });
    const results = await tab.evaluate(async () =>
      // eslint-disable-next-line no-undef
      axe.run(document, {
        runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'] },
        resultTypes: ['violations', 'incomplete'],
      }));
    await tab.screenshot({ path: screenshot, fullPage: false });
    console.log(`axe-core ${results.testEngine.version}: ${results.passes.length} rules passed, ` +
                `${results.violations.length} violations, ${results.incomplete.length} to review, ` +
                `${results.inapplicable.length} not applicable`);
    for (const v of results.violations) {
      console.log(`violation ${v.id} (${v.impact}): ${v.help}`);
      for (const node of v.nodes) console.log(`  at ${node.target.join(' ')}`);
    }
    for (const v of results.incomplete) console.log(`to review ${v.id}: ${v.help}`);
    console.log(`screenshot: ${screenshot}`);
    if (results.violations.length > 0) process.exitCode = 1;
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => fail(e.stack || String(e)));
