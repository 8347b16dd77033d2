// A DevTools protocol client over Chromium's --remote-debugging-pipe (file descriptors 3 and 4 of the
// browser; messages are JSON texts ended by a NUL byte).
'use strict';

class PipeCDP {
  constructor(write_stream, read_stream) {
    this.out = write_stream;
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buf = Buffer.alloc(0);
    read_stream.on('data', (chunk) => {
      buf = Buffer.concat([buf, chunk]);
      let at;
      while ((at = buf.indexOf(0)) >= 0) {
        const text = buf.subarray(0, at).toString('utf8');
        buf = buf.subarray(at + 1);
        let msg;
        try { msg = JSON.parse(text); } catch (e) { continue; }
        if (msg.id && this.waiting.has(msg.id)) {
          const { resolve, reject } = this.waiting.get(msg.id);
          this.waiting.delete(msg.id);
          if (msg.error) reject(new Error(`${msg.error.message} (${msg.error.code})`));
          else resolve(msg.result);
        } else if (msg.method) {
          for (const l of this.listeners) l(msg);
        }
      }
    });
    read_stream.on('close', () => {
      for (const { reject } of this.waiting.values()) reject(new Error('browser closed'));
      this.waiting.clear();
    });
  }
  send(method, params = {}, sessionId) {
    const id = this.next++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.out.write(JSON.stringify(msg) + '\0');
    });
  }
  on(fn) { this.listeners.push(fn); }
}

module.exports = { PipeCDP };
