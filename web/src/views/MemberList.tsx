import { memo, useCallback, useRef, useSyncExternalStore, type MouseEvent, type ReactNode } from 'react';
import { useRowWindow } from '../hooks/useRowWindow';
import type { DomSpeakingMarks } from '../hooks/speakingMarks';
import type { OverlayRow, RowTracker } from '../logic/rows';
import { Avatar } from './Avatar';
import { Icon } from './icons';

// The overlay's list of members, in the order given. A long list draws only
// the rows in and near its visible part (see useRowWindow).
export function MemberList({
  rows,
  quiet,
  horizontal,
  menuEnabled,
  menuOpenFor,
  onMenu,
  empty,
  live,
  marks,
}: {
  rows: readonly OverlayRow[];
  // Rows faded out in the "only speaking" layout.
  quiet: (row: OverlayRow) => boolean;
  horizontal: boolean;
  menuEnabled: boolean;
  menuOpenFor: string | null;
  onMenu: (e: MouseEvent, row: OverlayRow) => void;
  // Shown instead of the rows when there are none.
  empty: ReactNode;
  // Where a row hears of its member changing alone (a mute mark, a name).
  live?: RowTracker;
  // Where a row's element takes its speaking mark without being drawn again.
  marks?: DomSpeakingMarks;
}) {
  const list = useRef<HTMLElement>(null);
  const win = useRowWindow(list, rows.length, (i) => quiet(rows[i]), horizontal);
  const drawn = win ? rows.slice(win.first, win.end) : rows;
  const spacer = (size: number) =>
    size > 0 ? <div className="row-spacer" aria-hidden="true" style={horizontal ? { width: size } : { height: size }} /> : null;

  return (
    <main className="user-list" ref={list} style={win ? { overflowAnchor: 'none' } : undefined}>
      {rows.length === 0 ? empty : null}
      {win ? spacer(win.before) : null}
      {drawn.map((row, k) => (
        <MemberRow
          key={row.user.id}
          row={row}
          quiet={quiet(row)}
          menuEnabled={menuEnabled}
          menuOpen={menuOpenFor === row.user.id}
          onMenu={onMenu}
          // Only part of a long list is in the page: each row tells its place.
          place={win ? win.first + k + 1 : 0}
          setSize={win ? rows.length : 0}
          live={live}
          marks={marks}
        />
      ))}
      {win ? spacer(win.after) : null}
    </main>
  );
}

const MemberRow = memo(function MemberRow({
  row: given,
  quiet,
  menuEnabled,
  menuOpen,
  onMenu,
  place,
  setSize,
  live,
  marks,
}: {
  row: OverlayRow;
  // Silent for a while in the "only speaking" layout: faded out.
  quiet: boolean;
  menuEnabled: boolean;
  menuOpen: boolean;
  onMenu: (e: MouseEvent, row: OverlayRow) => void;
  // The row's place in a long list and the list's length (0: the whole list is drawn).
  place: number;
  setSize: number;
  live?: RowTracker;
  marks?: DomSpeakingMarks;
}) {
  const id = given.user.id;
  const subscribe = useCallback((changed: () => void) => live?.subscribeRow(id, changed) ?? (() => {}), [live, id]);
  const attach = useCallback((element: HTMLDivElement | null) => marks?.attach(id, element), [marks, id]);
  const newest = useSyncExternalStore(subscribe, () => live?.rowOf(id) ?? given);
  // The list's row until the member changes alone, then the newest.
  const row = newest.user.id === id ? newest : given;
  const { user, presence } = row;
  const muted = user.self_muted || user.server_muted;
  const deafened = user.self_deafened || user.server_deafened;
  const name = user.display_name || user.username;
  const leaving = presence === 'leaving' || presence === 'leaving-out';

  const rowClass = [
    'user-row',
    user.speaking && 'speaking',
    presence !== 'active' && `is-${presence}`,
    quiet && 'is-quiet',
    menuEnabled && 'has-menu',
    menuOpen && 'menu-open',
  ]
    .filter(Boolean)
    .join(' ');
  const pillClass = ['name-pill', (muted || deafened) && 'dim', presence === 'joined' && 'joined', leaving && 'leaving']
    .filter(Boolean)
    .join(' ');
  const micIcon = (
    <Icon
      name="micOff"
      className={user.server_muted ? 'icon danger' : 'icon'}
      title={user.server_muted ? 'Server muted' : 'Muted'}
    />
  );
  const deafIcon = (
    <Icon
      name="headphonesOff"
      className={user.server_deafened ? 'icon danger' : 'icon'}
      title={user.server_deafened ? 'Server deafened' : 'Deafened'}
    />
  );
  const menu = menuEnabled ? (e: MouseEvent) => onMenu(e, row) : undefined;

  return (
    <div
      ref={attach}
      className={rowClass}
      data-user-id={user.id}
      {...(setSize > 0 ? { role: 'listitem', 'aria-posinset': place, 'aria-setsize': setSize } : {})}
    >
      <div className={user.speaking ? 'avatar-wrap speaking' : 'avatar-wrap'} onContextMenu={menu}>
        <Avatar user={user} className="avatar" />
        {muted || deafened ? <span className="badge">{deafened ? deafIcon : micIcon}</span> : null}
      </div>
      <div className={pillClass} onContextMenu={menu}>
        <span className="name" dir="auto" title={name}>
          {name}
        </span>
        {muted || deafened ? (
          <span className="status-icons">
            {muted ? micIcon : null}
            {deafened ? deafIcon : null}
          </span>
        ) : null}
        {menuEnabled ? (
          <span className="menu-hint">
            <Icon name="mouse" />
          </span>
        ) : null}
      </div>
    </div>
  );
});
