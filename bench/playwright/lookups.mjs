// The lookup as a few lines of Playwright driving the same system Chromium,
// beside the Puppeteer script. Run by bench/sideBySide.sh, which hands this
// the program's own facts as JSON in SIDE_SETUP (bench_sidebyside --serve).
//
//   node lookups.mjs ours       the program's switches and profile settings
//   node lookups.mjs defaults   Playwright's own, with only what reaches the server
//
// Both refuse requests by the program's rules. Prints the lines
// bench_sidebyside --program prints, for the runner to set side by side.

import { chromium } from 'playwright-core';

import { browserFolder, modeFrom, programSwitches, refused, runLookups, setup } from '../sideCommon.mjs';

const mode = modeFrom('lookups.mjs', ['ours', 'defaults']);
const { folder, env, remove } = browserFolder('side-playwright-');

// Playwright's own profile is a fresh context in a browser it launched; the
// program's is the default one of the profile folder its switches name, so
// that side takes the persistent context, with no switch of Playwright's.
async function open() {
    if (mode === 'defaults') {
        const browser = await chromium.launch({ executablePath: setup.executable, args: setup.serverSwitches, env });
        const context = await browser.newContext();
        return { page: await context.newPage(), close: () => browser.close() };
    }
    const profile = `${folder}/profile`;
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: setup.executable, args: programSwitches(folder), ignoreDefaultArgs: true, env,
    });
    return { page: context.pages()[0] ?? await context.newPage(), close: () => context.close() };
}

const { page, close } = await open();
try {
    // allHeaders: headers() leaves out some that the rules read.
    await page.route('**/*', async route => {
        const request = route.request();
        refused(request.resourceType(), await request.allHeaders()) ? await route.abort('blockedbyclient')
                                                                    : await route.continue();
    });
    await runLookups(async url => {
        await page.goto(url, { waitUntil: 'load' });
        return page.evaluate(() => document.body.innerText);
    });
} finally {
    await close();
    remove();
}
