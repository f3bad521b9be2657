// Disconnect and Re-authorize, shown with whichever way the page signs in.
export function ConnectionButtons({
  busy,
  onDisconnect,
  onReauthorize,
}: {
  busy: boolean;
  onDisconnect: () => void;
  onReauthorize: () => void;
}) {
  return (
    <>
      <button type="button" disabled={busy} onClick={onDisconnect}>
        Disconnect
      </button>
      <button type="button" disabled={busy} onClick={onReauthorize}>
        Re-authorize
      </button>
    </>
  );
}
