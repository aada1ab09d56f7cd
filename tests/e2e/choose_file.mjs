// Chooses a file in a file box as the clerk's file dialog does. Over a DevTools connection
// Playwright's setInputFiles sets the files by script, and the side panel ignores a change that a
// script makes; here the browser sets them itself (DOM.setFileInputFiles), so its change is trusted.
import path from 'node:path';

export async function chooseFile(page, selector, file) {
  const session = await page.context().newCDPSession(page);
  try {
    const { result } = await session.send('Runtime.evaluate', { expression: `document.querySelector(${JSON.stringify(selector)})` });
    if (!result.objectId) throw new Error('no file box ' + selector);
    await session.send('DOM.setFileInputFiles', { files: [path.resolve(file)], objectId: result.objectId });
  } finally {
    await session.detach().catch(() => {});
  }
}
