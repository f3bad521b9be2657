import { useState } from 'react';
import type { OverlayUser } from '../bridge/types';
import { avatarPlaceholder, avatarUrl, FALLBACK_AVATAR } from '../logic/avatar';

// A member's picture: their avatar, once the default avatar 0 when that does
// not load, and a drawn letter when that fails too. A new avatar address
// starts over.
export function Avatar({ user, className }: { user: OverlayUser; className: string }) {
  const address = avatarUrl(user);
  const [failed, setFailed] = useState({ address, count: 0 });
  const failures = failed.address === address ? failed.count : 0;
  const sources = address === FALLBACK_AVATAR ? [address] : [address, FALLBACK_AVATAR];

  if (failures >= sources.length) {
    const { letter, colour } = avatarPlaceholder(user);
    return (
      <span className={`${className} avatar-placeholder`} style={{ background: colour }} aria-hidden="true">
        {letter}
      </span>
    );
  }
  return (
    <img
      className={className}
      alt=""
      draggable={false}
      src={sources[failures]}
      onError={() => setFailed({ address, count: failures + 1 })}
    />
  );
}
