// Access to the package: the Android host bridge when present, else files beside the page.

// Relative to game/index.html inside assets/: the package's res/ folder. Only an unpacked
// package (a browser, the tests) has these files; on the phone res/ is compiled into the
// package and the host bridge supplies the pictures.
export const PICTURE_PATHS = Object.freeze({
  icon: '../../res/drawable/icon.png',
  welcomelogo: '../../res/drawable-mdpi/welcomelogo.png',
  ad_preload: '../../res/drawable-mdpi/ad_preload.jpg',
  key: '../../res/drawable-mdpi/key.png',
  piano: '../../res/drawable-mdpi/piano.jpg',
  piano_down: '../../res/drawable-mdpi/piano_down.jpg',
});

export function getHost(win = typeof window !== 'undefined' ? window : null) {
  const h = win && win.PulsoraHost;
  return h && typeof h === 'object' ? h : null;
}

// URL to load the named picture from: with the Android host, its data URL or nothing
// (a file path there would point at file:///res/, which does not exist); without one,
// the file in the unpacked package.
export function pictureSource(name, host) {
  if (host && typeof host.picture === 'function') {
    try {
      const url = host.picture(name);
      if (typeof url === 'string' && /^data:image\/(png|jpeg|gif|webp);base64,/.test(url)) return url;
    } catch (_) {
      // the bridge failed: no picture, the game draws its own
    }
    return null;
  }
  return PICTURE_PATHS[name] || null;
}

// Only web and store addresses leave the game; anything else (javascript:, file:) is refused.
export function safeExternalUrl(url) {
  const t = String(url || '').trim();
  if (/^(https?|market):\/\/[^\s]+$/i.test(t)) return t;
  if (/^(www\.)[^\s]+$/i.test(t)) return `http://${t}`;
  return null;
}

// XMLHttpRequest works for file:// pages in a WebView, where fetch() does not.
// A file:// request reports status 0 on success.
export function loadFile(url, responseType = 'text') {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', url, true);
    if (responseType === 'text') xhr.overrideMimeType('text/plain; charset=utf-8');
    else xhr.responseType = responseType;
    xhr.onload = () => {
      const ok = xhr.status === 200 || (xhr.status === 0 && (responseType === 'text' ? xhr.responseText !== '' : xhr.response));
      if (ok) resolve(responseType === 'text' ? xhr.responseText : xhr.response);
      else reject(new Error(`${url}: ${xhr.status ? `HTTP ${xhr.status}` : 'not found'}`));
    };
    xhr.onerror = () => reject(new Error(`${url}: cannot be read`));
    xhr.send();
  });
}
