// The address that opens one level straight away, used by the authoring tool's
// "Try this level": index.html#song=N&level=M. N is the song's place in the game's song
// list and M the level's place within that song, both counted from 1, so #song=1&level=1
// is the first level of the first song. Any other address opens the game as usual.

function position(text) {
  return /^[1-9][0-9]{0,5}$/.test(text || '') ? Number(text) : 0;
}

// { songIndex, levelIndex } (counted from 0) of the level `hash` names among `songs`
// (as parseMusics gives them), or null when it names none.
export function levelFromLink(hash, songs) {
  const params = new URLSearchParams(String(hash || '').replace(/^#/, ''));
  const song = position(params.get('song'));
  const level = position(params.get('level'));
  if (!song || !level || !songs || song > songs.length) return null;
  if (level > songs[song - 1].levels.length) return null;
  return { songIndex: song - 1, levelIndex: level - 1 };
}
