// Starts the practice portal for the tests and benchmarks: on a free port, with `args` (such as
// ['--lookup-ms', '300']); resolves with the process, its start address and its first `lines`
// lines once it has printed them. Rejects, and ends it, when it exits first or says nothing in 10 s.
import { spawn } from 'node:child_process';
import readline from 'node:readline';

export function spawnPortal(binary, args = [], { lines: wanted = 1 } = {}) {
  const child = spawn(binary, ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  const reader = readline.createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    const fail = (error) => { clearTimeout(timer); child.kill(); reject(error); };
    const timer = setTimeout(() => fail(new Error('the practice portal said nothing in 10 s')), 10000);
    child.once('error', fail);
    child.once('exit', (code) => fail(new Error(`formiqa-portal exited with ${code}`)));
    const seen = [];
    reader.on('line', (line) => {
      seen.push(line);
      const url = seen[0].match(/listening on (http:\/\/127\.0\.0\.1:\d+\/\S+)/)?.[1];
      if (!url) return fail(new Error(`unexpected first line of the practice portal: ${seen[0]}`));
      if (seen.length !== wanted) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      resolve({ child, url, lines: seen });
    });
  });
}
