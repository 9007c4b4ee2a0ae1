// The app screen's destinations, in rail order (Alt+1 to Alt+7).
export const VIEWS = ['home', 'heroes', 'world', 'chronicle', 'forge', 'installation', 'library'];
export const VIEW_LABELS = { home: 'Realm', heroes: 'Hero Hall', world: 'World', chronicle: 'Chronicle', forge: 'Forge', installation: 'Installation', library: 'Library' };
