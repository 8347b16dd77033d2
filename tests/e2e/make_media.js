// Makes the stand-in service's media files once into the folder given (ctest's fixture for the e2e tests).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { make_media } = require('./media.js');

const dir = process.argv[2];
if (!dir) { console.error('usage: make_media.js DIR'); process.exit(2); }
if (!fs.existsSync(path.join(dir, 'hls', 'audio', 'index.m3u8'))) make_media(dir);
console.log(`media in ${dir}`);
