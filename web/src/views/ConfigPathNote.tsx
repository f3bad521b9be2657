import { PathText } from './PathText';

// Where the program keeps its files, under the settings.
export function ConfigPathNote({ folder }: { folder: string }) {
  return (
    <p className="path-note">
      Config is stored in <code><PathText path={folder} /></code> as <code>settings.json</code> and <code>token.json</code>.
      Connection logs go to <code>parlo.log</code> in the same folder. Join history is saved as{' '}
      <code>join-history.json</code> when logging is enabled.
    </p>
  );
}
