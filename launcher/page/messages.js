// The page's text catalogue. English is the only language; the first of the browser's
// languages with a catalogue is used, else English.
const catalogues = {
  en: {
    unread: { one: '{count} unread', other: '{count} unread' },
    showPassword: 'Show password',
    hidePassword: 'Hide password',
    diagnosticSaved: 'Diagnostic report saved.',
    diagnosticCancelled: 'Save cancelled.',
    diagnosticError: 'Could not save the report. Choose a writable folder and retry.',
    publicChecking: 'Checking public messages…',
    publicUnavailable: 'Public messages unavailable. Try refreshing.',
    publicChecked: 'Checked {time}',
    publicStale: 'Messages unavailable. Showing the report from {time}.',
  },
};

function pickLanguage() {
  const languages = (globalThis.navigator && navigator.languages) || [];
  for (const tag of languages) {
    const base = String(tag).toLowerCase().split('-')[0];
    if (catalogues[base]) return base;
  }
  return 'en';
}

const language = pickLanguage();

export function text(key, values = {}) {
  let entry = catalogues[language][key] ?? catalogues.en[key];
  if (entry === undefined) return key;
  if (typeof entry === 'object') {
    const plural = new Intl.PluralRules(language).select(Number(values.count));
    entry = entry[plural] ?? entry.other;
  }
  return entry.replace(/\{(\w+)\}/g, (_, name) => (name in values ? String(values[name]) : `{${name}}`));
}
