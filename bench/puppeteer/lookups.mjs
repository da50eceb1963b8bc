// The lookup as a developer would script it instead of the program: a few
// lines of Puppeteer driving the same system Chromium. Run by
// bench/sideBySide.sh, which starts the pages' server and hands this the
// program's own facts as JSON in SIDE_SETUP (bench_sidebyside --serve).
//
//   node lookups.mjs ours       the program's switches and profile settings
//   node lookups.mjs defaults   Puppeteer's own, with only what reaches the server
//   node lookups.mjs floor      the engine's floor: the program's switches, a bare
//                               Page.navigate to the load event over a CDP session
//                               of its own, nothing intercepted, one text read
//                               (so on the heavy page it waits for all that the
//                               rules would refuse)
//
// ours and defaults refuse requests by the program's rules. Prints the lines
// bench_sidebyside --program prints, for the runner to set side by side
// (floor: its first line and latency only).

import puppeteer from 'puppeteer-core';

import { browserFolder, modeFrom, programSwitches, refused, runLookups, setup } from '../sideCommon.mjs';

const mode = modeFrom('lookups.mjs', ['ours', 'defaults', 'floor']);
const { folder, env, remove } = browserFolder('side-puppeteer-');

function launchOptions() {
    if (mode === 'defaults')
        return { executablePath: setup.executable, args: setup.serverSwitches, env };
    return { executablePath: setup.executable, args: programSwitches(folder), ignoreDefaultArgs: true, pipe: true,
             waitForInitialPage: false, env };
}

// The navigation and the read as the engine's own commands, with nothing of
// Puppeteer's in between but the pipe.
async function bareReader(page) {
    const session = await page.createCDPSession();
    await session.send('Page.enable');
    return async url => {
        const loaded = new Promise(resolve => session.once('Page.loadEventFired', resolve));
        await session.send('Page.navigate', { url });
        await loaded;
        const { result } = await session.send('Runtime.evaluate',
                                               { expression: 'document.body.innerText', returnByValue: true });
        return result.value ?? '';
    };
}

const browser = await puppeteer.launch(launchOptions());
try {
    const page = (await browser.pages())[0] ?? await browser.newPage();
    if (mode === 'floor') {
        await runLookups(await bareReader(page), { memory: false });
    } else {
        await page.setRequestInterception(true);
        page.on('request', request => {
            if (!request.isInterceptResolutionHandled())
                refused(request.resourceType(), request.headers()) ? request.abort('blockedbyclient')
                                                                   : request.continue();
        });
        await runLookups(async url => {
            await page.goto(url, { waitUntil: 'load' });
            return page.evaluate(() => document.body.innerText);
        });
    }
} finally {
    await browser.close();
    remove();
}
