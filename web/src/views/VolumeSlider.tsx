import { useEffect, type RefObject } from 'react';

// What Discord does with a volume another app sets.
export const VOLUME_NOTE = "Discord undoes this when Parlo disconnects; other apps can't change it meanwhile.";

// The card's volume slider, 0 to 200 %, with a note on how long the change
// holds; it takes the focus when it opens.
export function VolumeSlider({
  inputRef,
  name,
  position,
  onSlide,
}: {
  inputRef: RefObject<HTMLInputElement>;
  name: string;
  position: number;
  onSlide: (position: number) => void;
}) {
  useEffect(() => {
    inputRef.current?.focus({ preventScroll: true });
  }, [inputRef]);

  return (
    <div className="user-menu-slider">
      <input
        ref={inputRef}
        type="range"
        min={0}
        max={200}
        step={1}
        value={position}
        aria-label={`Volume for ${name}`}
        aria-valuetext={`${position}%`}
        onChange={(e) => onSlide(Number(e.currentTarget.value))}
      />
      <div className="user-menu-scale" aria-hidden="true">
        <span>0%</span>
        <span>100%</span>
        <span>200%</span>
      </div>
      <p className="user-menu-note">{VOLUME_NOTE}</p>
    </div>
  );
}
