import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { errorText, invoke } from '../bridge/bridge';
import type { OverlayUser } from '../bridge/types';
import { useBridge } from '../hooks/bridgeContext';
import { placeCard, type CardPlacement } from '../logic/cardPlacement';
import type { Presence } from '../logic/rows';
import { initialSliderPosition, sliderToVolume } from '../logic/volume';
import { createVolumeSender, type VolumeSender } from '../logic/volumeSender';
import { Avatar } from './Avatar';
import { Icon } from './icons';

export interface UserCardProps {
  user: OverlayUser;
  presence: Presence;
  own: boolean;
  x: number;
  y: number;
  onClose: () => void;
}

export function UserCard({ user, presence, own, x, y, onClose }: UserCardProps) {
  const bridge = useBridge();
  const menuRef = useRef<HTMLDivElement>(null);
  const sliderRef = useRef<HTMLInputElement>(null);
  const [placement, setPlacement] = useState<CardPlacement | null>(null);
  const [volumeOpen, setVolumeOpen] = useState(false);
  const [position, setPosition] = useState(() => initialSliderPosition(user.volume));
  const [error, setError] = useState<string | null>(null);
  const sender = useRef<VolumeSender | null>(null);
  const close = useRef(onClose);
  close.current = onClose;

  const name = user.display_name || user.username;
  const volumeOffered = !own && presence !== 'leaving' && presence !== 'leaving-out';

  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!menu) return;
    setPlacement(
      placeCard({
        x,
        y,
        width: menu.offsetWidth,
        height: menu.offsetHeight,
        pageWidth: window.innerWidth,
        pageHeight: window.innerHeight,
      }),
    );
  }, [x, y, volumeOpen, error]);

  // Take the focus once the card is placed (a hidden element cannot hold it).
  const placed = placement !== null;
  useEffect(() => {
    if (placed) menuRef.current?.focus({ preventScroll: true });
  }, [placed]);

  useEffect(() => {
    if (volumeOpen) sliderRef.current?.focus({ preventScroll: true });
  }, [volumeOpen]);

  useEffect(() => {
    const inside = (target: EventTarget | null) => target instanceof Node && !!menuRef.current?.contains(target);
    const onPointer = (e: PointerEvent) => {
      if (!inside(e.target)) close.current();
    };
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape') close.current();
    };
    const onScroll = (e: Event) => {
      if (!inside(e.target)) close.current();
    };
    const onLeave = () => close.current();
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('scroll', onScroll, true);
    window.addEventListener('blur', onLeave);
    window.addEventListener('resize', onLeave);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('blur', onLeave);
      window.removeEventListener('resize', onLeave);
    };
  }, []);

  useEffect(() => () => sender.current?.dispose(), []);

  const openProfile = () => {
    invoke(bridge, 'open_discord_profile', { userId: user.id }).then(
      () => close.current(),
      (e) => setError(errorText(e)),
    );
  };

  const slide = (value: number) => {
    setPosition(value);
    if (!sender.current) {
      sender.current = createVolumeSender(
        (volume) => invoke(bridge, 'set_user_volume', { userId: user.id, volume }),
        setError,
      );
    }
    sender.current.push(sliderToVolume(value));
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    if (e.target === sliderRef.current) return;
    const items = Array.from(menuRef.current?.querySelectorAll<HTMLButtonElement>('.user-menu-item') ?? []);
    if (items.length === 0) return;
    e.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const step = e.key === 'ArrowDown' ? 1 : -1;
    const next = at < 0 ? (step > 0 ? 0 : items.length - 1) : (at + step + items.length) % items.length;
    items[next].focus();
  };

  const style = placement
    ? { left: placement.left, top: placement.top, transformOrigin: placement.transformOrigin }
    : { left: x, top: y, visibility: 'hidden' as const };

  return (
    <div
      ref={menuRef}
      className="user-menu"
      role="menu"
      aria-label={`Options for ${name}`}
      tabIndex={-1}
      style={style}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div className="user-menu-header">
        <Avatar user={user} className="user-menu-avatar" />
        <div className="user-menu-who">
          <div className="user-menu-name" dir="auto" title={name}>
            {name}
          </div>
          <div className="user-menu-tag">@{user.username}</div>
        </div>
      </div>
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
          <span className="user-menu-value">{position}%</span>
          <Icon name="chevronRight" className="user-menu-chevron" />
        </button>
      ) : null}
      {volumeOffered && volumeOpen ? (
        <div className="user-menu-slider">
          <input
            ref={sliderRef}
            type="range"
            min={0}
            max={200}
            step={1}
            value={position}
            aria-label={`Volume for ${name}`}
            aria-valuetext={`${position}%`}
            onChange={(e) => slide(Number(e.currentTarget.value))}
          />
          <div className="user-menu-scale" aria-hidden="true">
            <span>0%</span>
            <span>100%</span>
            <span>200%</span>
          </div>
        </div>
      ) : null}
      {error ? (
        <p className="user-menu-error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
