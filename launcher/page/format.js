// Shared formatters of the launcher page. Sizes are decimal units, speeds bits per second.

export function formatSize(bytes) {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '—';
  if (bytes < 1e3) return `${Math.floor(bytes)} B`;
  if (bytes < 1e6) return `${(bytes / 1e3).toFixed(1)} KB`;
  if (bytes < 1e9) return `${(bytes / 1e6).toFixed(1)} MB`;
  return `${(bytes / 1e9).toFixed(2)} GB`;
}

// bytesPerSecond: a transfer rate in bytes per second, shown in bits per second.
export function formatSpeed(bytesPerSecond) {
  if (typeof bytesPerSecond !== 'number' || !Number.isFinite(bytesPerSecond) || bytesPerSecond < 0) return '—';
  const bits = bytesPerSecond * 8;
  if (bits >= 100e6) return `${Math.round(bits / 1e6)} Mbps`;
  if (bits >= 1e6) return `${(bits / 1e6).toFixed(1)} Mbps`;
  return `${Math.round(bits / 1e3)} Kbps`;
}

export function formatDuration(seconds) {
  const s = Math.max(1, Math.round(Number.isFinite(seconds) ? seconds : 1));
  if (s >= 3600) return `${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m`;
  if (s >= 60) return `${Math.floor(s / 60)}m ${s % 60}s`;
  return `${s}s`;
}

export function formatAge(then, now = Date.now()) {
  const ms = now - then;
  if (!Number.isFinite(ms) || ms < 60000) return 'just now';
  const minutes = Math.floor(ms / 60000);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `${days}d ago`;
  return new Date(then).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
}

// "1 file" / "3 files" followed by a term: "3 files to update".
export function fileCount(n, term) {
  return `${n} ${n === 1 ? 'file' : 'files'} ${term}`;
}

export function isSafeCount(v) {
  return Number.isSafeInteger(v) && v >= 0;
}

export function clientName(kind) {
  switch (kind) {
    case 'unreal': return 'Lumaris Unreal';
    case 'remastered': return 'Legacy Vulkan';
    case 'classic': return 'Classic';
    case 'missing': return 'Client missing';
    default: return 'Awaiting detection';
  }
}

export function modeName(mode) {
  return { check: 'Update check', apply: 'Game update', repair: 'File repair' }[mode] || 'Update check';
}

// The name of a patch result: its signed release, else its patch-list version.
export function releaseName(result) {
  if (!result) return '';
  if (typeof result.release === 'string' && result.release) return result.release;
  if (Number.isFinite(result.version) && result.version > 0) return `Patch ${result.version}`;
  return '';
}

export function patchingLocal(hello) {
  return !!hello && (hello.patchListEnabled === false || hello.patchBypassed === true);
}

export async function sha256Hex(text) {
  const data = new TextEncoder().encode(text);
  const digest = await globalThis.crypto.subtle.digest('SHA-256', data);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}
