// What the side-by-side scripts share, whatever drives the browser: the
// program's facts from SIDE_SETUP (bench_sidebyside --serve), the browser's
// folder, the program's switches and request rules, the cut of the location
// and the run of lookups with its memory samples and latency lines, as
// bench_sidebyside --program prints them.

import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const setup = JSON.parse(process.env.SIDE_SETUP ?? '{}');
const memoryTool = process.env.SIDE_MEMORY_TOOL;

// The mode from the command line, one of modes, or a usage line and out.
export function modeFrom(script, modes) {
    const mode = process.argv[2] ?? modes[0];
    if (!modes.includes(mode) || !setup.executable || !memoryTool) {
        console.error(`usage: SIDE_SETUP=... SIDE_MEMORY_TOOL=... node ${script} ${modes.join('|')}`);
        process.exit(1);
    }
    return mode;
}

// A folder of the script's own; the browser's stores go in it, as the program's do.
export function browserFolder(prefix) {
    const folder = mkdtempSync(path.join(tmpdir(), prefix));
    const home = path.join(folder, 'home');
    mkdirSync(home);
    const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home, TMPDIR: folder };
    delete env.SIDE_SETUP;
    return { folder, env, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// The program's switches, with its profile settings and model manifest written into folder.
export function programSwitches(folder) {
    const profile = path.join(folder, 'profile');
    mkdirSync(path.join(profile, 'Default'), { recursive: true });
    writeFileSync(path.join(profile, 'Default', 'Preferences'), setup.preferences);
    const manifest = path.join(folder, 'model-manifest.json');
    writeFileSync(manifest, setup.manifest);
    return setup.switches.map(word =>
        word.replaceAll(setup.profilePlaceholder, profile).replaceAll(setup.manifestPlaceholder, manifest));
}

const rules = setup.requestRules ?? { refusedTypes: [], purposeHeaders: [] };
const refusedTypes = rules.refusedTypes.map(type => type.toLowerCase());
// Whether the program refuses a request of this resource type with these
// headers (names in lower case, as both drivers give them).
export function refused(resourceType, headers) {
    return refusedTypes.includes(resourceType.toLowerCase())
        || rules.purposeHeaders.some(name => (headers[name.toLowerCase()] ?? '').includes(rules.prefetchPurpose))
        || (headers.accept ?? '').startsWith(rules.pictureAccept);
}

// What follows the marker up to the stop, on one line.
export function location(text) {
    const marker = text.indexOf(setup.locationMarker);
    if (marker < 0)
        return '';
    const rest = text.slice(marker + setup.locationMarker.length);
    const stop = rest.indexOf(setup.stopMarker);
    return stop < 0 ? '' : rest.slice(0, stop).replace(/\s+/g, ' ').trim();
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

// The benchmark's run over pageText(url), which loads url and gives back the
// body's text: the first line, memory after each of setup.memoryPoints
// lookups (unless memory is false), then the latency of the heavy and floor
// pages in turns and each in a row.
export async function runLookups(pageText, { memory = true } = {}) {
    async function lookUp(url) {
        const start = performance.now();
        if (!location(await pageText(url)))
            throw new Error(`no location on ${url}`);
        return performance.now() - start;
    }

    await lookUp(setup.heavy);
    console.log(`first-line ${sinceStart().toFixed(1)}`);
    if (memory) {
        let done = 1;
        for (const point of setup.memoryPoints) {
            for (; done < point; ++done)
                await lookUp(setup.heavy);
            await sleep(setup.settleMs);
            process.stdout.write(execFileSync(memoryTool, ['--memory', String(process.pid), String(point)]));
        }
    }

    const heavy = [], floor = [];
    for (let i = 0; i < setup.latencyRuns; ++i) {
        heavy.push(await lookUp(setup.heavy));
        floor.push(await lookUp(setup.floor));
    }
    printLatency('heavy-alternating', heavy);
    printLatency('floor-alternating', floor);
    for (const [name, url] of [['heavy-back-to-back', setup.heavy], ['floor-back-to-back', setup.floor]]) {
        const samples = [];
        for (let i = 0; i < setup.latencyRuns; ++i)
            samples.push(await lookUp(url));
        printLatency(name, samples);
    }
}
