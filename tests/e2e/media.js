// Media files of the stand-in service, made at test time with ffmpeg: pictures in the sizes the service
// serves, MP4 videos in three sizes with sound, and an HLS stream whose sound is a separate rendition.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

function ffmpeg(args) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args], { stdio: ['ignore', 'ignore', 'inherit'] });
}

const MP4_SIZES = { '240p': '426x240', '480p': '854x480', '720p': '1280x720' };
const HLS_VARIANTS = [{ name: 'v240', size: '426x240', bandwidth: 300000 }, { name: 'v360', size: '640x360', bandwidth: 800000 }];

// Makes every base file in dir; returns their paths.
function make_media(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const out = { pictures: {}, mp4: {}, hls: path.join(dir, 'hls') };
  const pics = { thumb: ['236x300', 'jpg'], medium: ['736x920', 'jpg'], orig_jpg: ['1000x1250', 'jpg'], orig_png: ['1000x1250', 'png'] };
  for (const [name, [size, ext]] of Object.entries(pics)) {
    const f = path.join(dir, `${name}.${ext}`);
    ffmpeg(['-f', 'lavfi', '-i', `testsrc=size=${size}:rate=1`, '-frames:v', '1', f]);
    out.pictures[name] = f;
  }
  for (const [res, size] of Object.entries(MP4_SIZES)) {
    const f = path.join(dir, `${res}.mp4`);
    ffmpeg(['-f', 'lavfi', '-i', `testsrc=size=${size}:rate=10`, '-f', 'lavfi', '-i', 'sine=frequency=440', '-t', '1',
      '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', '-movflags', '+faststart', f]);
    out.mp4[res] = f;
  }
  const hls = out.hls;
  for (const v of HLS_VARIANTS) {
    const vd = path.join(hls, v.name);
    fs.mkdirSync(vd, { recursive: true });
    ffmpeg(['-f', 'lavfi', '-i', `testsrc=size=${v.size}:rate=10`, '-t', '2', '-an', '-c:v', 'libx264', '-preset', 'ultrafast',
      '-pix_fmt', 'yuv420p', '-g', '10', '-f', 'hls', '-hls_time', '1', '-hls_playlist_type', 'vod',
      '-hls_segment_filename', path.join(vd, 'seg%d.ts'), path.join(vd, 'index.m3u8')]);
  }
  const ad = path.join(hls, 'audio');
  fs.mkdirSync(ad, { recursive: true });
  ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=660:duration=2', '-vn', '-c:a', 'aac', '-f', 'hls', '-hls_time', '1',
    '-hls_playlist_type', 'vod', '-hls_segment_filename', path.join(ad, 'seg%d.ts'), path.join(ad, 'index.m3u8')]);
  return out;
}

// The master playlist of one HLS pin; its renditions lie in the folder named `stem` beside it.
function master_playlist(stem) {
  const lines = ['#EXTM3U', '#EXT-X-VERSION:3',
    `#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="main",DEFAULT=YES,AUTOSELECT=YES,URI="${stem}/audio/index.m3u8"`];
  for (const v of HLS_VARIANTS) {
    lines.push(`#EXT-X-STREAM-INF:BANDWIDTH=${v.bandwidth},RESOLUTION=${v.size},CODECS="avc1.42c01e,mp4a.40.2",AUDIO="aud"`);
    lines.push(`${stem}/${v.name}/index.m3u8`);
  }
  return lines.join('\n') + '\n';
}

// What ffprobe reads in a video file: {video: bool, audio: bool, height}.
function probe(file) {
  const text = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,height', '-of', 'json', file], { encoding: 'utf8' });
  const streams = JSON.parse(text).streams || [];
  const v = streams.find((s) => s.codec_type === 'video');
  return { video: Boolean(v), audio: streams.some((s) => s.codec_type === 'audio'), height: v ? v.height : 0 };
}

module.exports = { make_media, master_playlist, probe, MP4_SIZES, HLS_VARIANTS };
