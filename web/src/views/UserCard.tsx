import { useRef, useState } from 'react';
import { errorText, invoke } from '../bridge/bridge';
import type { OverlayUser } from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';
import { useCardPlacement } from '../hooks/useCardPlacement';
import { useDismissOnOutside } from '../hooks/useDismissOnOutside';
import { useLatestCallback } from '../hooks/useLatestCallback';
import { useVolumeSlider } from '../hooks/useVolumeSlider';
import type { Presence } from '../logic/rows';
import { Icon } from './icons';
import { moveFocusWithArrows } from './menuArrowKeys';
import { UserCardHeader } from './UserCardHeader';
import { VolumeSlider } from './VolumeSlider';

export interface UserCardProps {
  user: OverlayUser;
  presence: Presence;
  own: boolean;
  x: number;
  y: number;
  onClose: () => void;
}

// A member's card, opened at (x, y): their Discord profile, and their volume
// for anyone but the user and members leaving.
export function UserCard({ user, presence, own, x, y, onClose }: UserCardProps) {
  const bridge = useBridge();
  const menuRef = useRef<HTMLDivElement>(null);
  const sliderRef = useRef<HTMLInputElement>(null);
  const [volumeOpen, setVolumeOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const style = useCardPlacement(menuRef, x, y, [volumeOpen, error]);
  const volume = useVolumeSlider(user.id, user.volume, setError);
  // The same close through all renders (the card's owner may give a new one).
  const close = useLatestCallback(onClose);
  useDismissOnOutside(menuRef, close);

  const name = user.display_name || user.username;
  const volumeOffered = !own && presence !== 'leaving' && presence !== 'leaving-out';

  const openProfile = () => {
    invoke(bridge, 'open_discord_profile', { userId: user.id }).then(
      () => close(),
      (e) => setError(errorText(e)),
    );
  };

  return (
    <div
      ref={menuRef}
      className="user-menu"
      role="menu"
      aria-label={`Options for ${name}`}
      tabIndex={-1}
      style={style}
      onKeyDown={(e) => moveFocusWithArrows(e, menuRef.current, sliderRef.current)}
      onContextMenu={(e) => e.preventDefault()}
    >
      <UserCardHeader user={user} name={name} />
      {!own ? (
        <button
          type="button"
          className="user-menu-item"
          role="menuitem"
          title="Opens their Discord profile. Click Message there: Discord doesn't let other apps open a DM directly."
          onClick={openProfile}
        >
          <Icon name="message" className="user-menu-icon" />
          Message
        </button>
      ) : null}
      <button type="button" className="user-menu-item" role="menuitem" onClick={openProfile}>
        <Icon name="person" className="user-menu-icon" />
        Open profile
      </button>
      {volumeOffered ? (
        <button
          type="button"
          className={volumeOpen ? 'user-menu-item is-open' : 'user-menu-item'}
          role="menuitem"
          aria-expanded={volumeOpen}
          onClick={() => setVolumeOpen((open) => !open)}
        >
          <Icon name="speaker" className="user-menu-icon" />
          Volume
          <span className="user-menu-value">{volume.position}%</span>
          <Icon name="chevronRight" className="user-menu-chevron" />
        </button>
      ) : null}
      {volumeOffered && volumeOpen ? (
        <VolumeSlider inputRef={sliderRef} name={name} position={volume.position} onSlide={volume.slide} />
      ) : null}
      {error ? (
        <p className="user-menu-error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
