// Pieces shared by the world and region asset builders.
'use strict';
const fs = require('fs');

// A gettext catalogue (.mo) as a map from message id to translation.
function readMo(file) {
  const map = new Map();
  if (!fs.existsSync(file)) return map;
  const b = fs.readFileSync(file);
  const le = b.readUInt32LE(0) === 0x950412de;
  const u32 = (o) => (le ? b.readUInt32LE(o) : b.readUInt32BE(o));
  const n = u32(8), orig = u32(12), trans = u32(16);
  for (let i = 0; i < n; i++) {
    const ol = u32(orig + 8 * i), oo = u32(orig + 8 * i + 4);
    const tl = u32(trans + 8 * i), to = u32(trans + 8 * i + 4);
    map.set(b.toString('utf8', oo, oo + ol), b.toString('utf8', to, to + tl));
  }
  return map;
}

// Level 0 to 9: about two levels per tenfold of people, 10,000 people being level 1.
const level = (p) => (p > 0 ? Math.max(0, Math.min(9, Math.round((Math.log10(p) - 3.5) * 2))) : 0);

// One dots-text entry: row, column and place index in base 36, then the level when there is one.
function dotEntry(row, col, place, lv) {
  const parts = [row.toString(36), col.toString(36), place.toString(36)];
  if (lv > 0) parts.push(String(lv));
  return parts.join('.');
}

module.exports = { readMo, level, dotEntry };
