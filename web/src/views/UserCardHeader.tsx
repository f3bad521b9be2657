import type { OverlayUser } from '../bridge/types';
import { Avatar } from './Avatar';

// The card's top: the member's picture, shown name and user name.
export function UserCardHeader({ user, name }: { user: OverlayUser; name: string }) {
  return (
    <div className="user-menu-header">
      <Avatar user={user} className="user-menu-avatar" />
      <div className="user-menu-who">
        <div className="user-menu-name" dir="auto" title={name}>
          {name}
        </div>
        <div className="user-menu-tag">@{user.username}</div>
      </div>
    </div>
  );
}
