// The card's slider runs 0..200 with 100 as Discord's normal level. The lower
// half follows a power curve; above the middle every 100 steps add 6 dB.

export const SLIDER_MAX = 200;
const CURVE = 2.8;
const DB_PER_HUNDRED = 6;

export function sliderToVolume(position: number): number {
  if (!(position > 0)) return 0;
  const t = position / 100;
  if (t < 1) return 100 * Math.pow(t, CURVE);
  return 100 * Math.pow(10, ((t - 1) * DB_PER_HUNDRED) / 20);
}

export function volumeToSlider(volume: number): number {
  if (!(volume > 0)) return 0;
  const t = volume / 100;
  if (t < 1) return 100 * Math.pow(t, 1 / CURVE);
  return 100 * ((20 * Math.log10(t)) / DB_PER_HUNDRED + 1);
}

// The slider's starting position for a member's volume (none counts as 0).
export function initialSliderPosition(volume: number | null | undefined): number {
  if (typeof volume !== 'number' || !Number.isFinite(volume)) return 0;
  return Math.min(SLIDER_MAX, Math.max(0, Math.round(volumeToSlider(volume))));
}
