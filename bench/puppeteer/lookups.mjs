// The lookup as a developer would script it instead of the program: a few
// lines of Puppeteer driving the same system Chromium. Run by
// bench/sideBySide.sh, which starts the pages' server and hands this the
// program's own facts as JSON in SIDE_SETUP (bench_sidebyside --serve).
//
//   node lookups.mjs ours       the program's switches and profile settings
//   node lookups.mjs defaults   Puppeteer's own, with only what reaches the server
//
// Both refuse requests by the program's rules. Prints the lines
// bench_sidebyside --program prints, for the runner to set side by side.

import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import puppeteer from 'puppeteer-core';

const setup = JSON.parse(process.env.SIDE_SETUP);
const memoryTool = process.env.SIDE_MEMORY_TOOL;
const mode = process.argv[2] ?? 'ours';
if (!['ours', 'defaults'].includes(mode) || !setup.executable || !memoryTool) {
    console.error('usage: SIDE_SETUP=... SIDE_MEMORY_TOOL=... node lookups.mjs ours|defaults');
    process.exit(1);
}

const folder = mkdtempSync(path.join(tmpdir(), 'side-puppeteer-'));
// The browser's stores go in the folder, as the program's do.
const home = path.join(folder, 'home');
mkdirSync(home);
const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home, TMPDIR: folder };
delete env.SIDE_SETUP;

function launchOptions() {
    if (mode === 'defaults')
        return { executablePath: setup.executable, args: setup.serverSwitches, env };
    const profile = path.join(folder, 'profile');
    mkdirSync(path.join(profile, 'Default'), { recursive: true });
    writeFileSync(path.join(profile, 'Default', 'Preferences'), setup.preferences);
    const manifest = path.join(folder, 'model-manifest.json');
    writeFileSync(manifest, setup.manifest);
    const args = setup.switches.map(word =>
        word.replaceAll(setup.profilePlaceholder, profile).replaceAll(setup.manifestPlaceholder, manifest));
    return { executablePath: setup.executable, args, ignoreDefaultArgs: true, pipe: true, waitForInitialPage: false, env };
}

const rules = setup.requestRules;
const refusedTypes = rules.refusedTypes.map(type => type.toLowerCase());
function refused(request) {
    const headers = request.headers(); // names in lower case
    return refusedTypes.includes(request.resourceType())
        || rules.purposeHeaders.some(name => (headers[name.toLowerCase()] ?? '').includes(rules.prefetchPurpose))
        || (headers.accept ?? '').startsWith(rules.pictureAccept);
}

// What follows the marker up to the stop, on one line.
function location(text) {
    const marker = text.indexOf(setup.locationMarker);
    if (marker < 0)
        return '';
    const rest = text.slice(marker + setup.locationMarker.length);
    const stop = rest.indexOf(setup.stopMarker);
    return stop < 0 ? '' : rest.slice(0, stop).replace(/\s+/g, ' ').trim();
}

async function lookUp(page, url) {
    const start = performance.now();
    await page.goto(url, { waitUntil: 'load' });
    const line = location(await page.evaluate(() => document.body.innerText));
    if (!line)
        throw new Error(`no location on ${url}`);
    return performance.now() - start;
}

function sinceStart() {
    const started = process.env.SIDE_STARTED_NS;
    return started ? (performance.timeOrigin + performance.now()) - Number(BigInt(started) / 1000n) / 1000
                   : performance.now();
}

function printLatency(name, samples) {
    const sorted = [...samples].sort((a, b) => a - b);
    const p95 = Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1);
    console.log(`latency ${name} ${sorted.length} ${sorted[sorted.length >> 1].toFixed(1)} ${sorted[p95].toFixed(1)}`);
}

const browser = await puppeteer.launch(launchOptions());
try {
    const page = (await browser.pages())[0] ?? await browser.newPage();
    await page.setRequestInterception(true);
    page.on('request', request => {
        if (!request.isInterceptResolutionHandled())
            refused(request) ? request.abort('blockedbyclient') : request.continue();
    });

    await lookUp(page, setup.heavy);
    console.log(`first-line ${sinceStart().toFixed(1)}`);
    let done = 1;
    for (const point of setup.memoryPoints) {
        for (; done < point; ++done)
            await lookUp(page, setup.heavy);
        await sleep(setup.settleMs);
        process.stdout.write(execFileSync(memoryTool, ['--memory', String(process.pid), String(point)]));
    }

    const heavy = [], floor = [];
    for (let i = 0; i < setup.latencyRuns; ++i) {
        heavy.push(await lookUp(page, setup.heavy));
        floor.push(await lookUp(page, setup.floor));
    }
    printLatency('heavy-alternating', heavy);
    printLatency('floor-alternating', floor);
    for (const [name, url] of [['heavy-back-to-back', setup.heavy], ['floor-back-to-back', setup.floor]]) {
        const samples = [];
        for (let i = 0; i < setup.latencyRuns; ++i)
            samples.push(await lookUp(page, url));
        printLatency(name, samples);
    }
} finally {
    await browser.close();
    rmSync(folder, { recursive: true, force: true });
}
