import { describe, expect, it } from 'vitest';
import { initialSliderPosition, sliderToVolume, volumeToSlider } from '../../src/logic/volume';

describe('slider and volume mapping', () => {
  it.each([
    [0, 0],
    [-3, 0],
    [50, 14.359],
    [100, 100],
    [150, 141.254],
    [200, 199.526],
  ])('slider %d gives volume %d', (position, volume) => {
    expect(sliderToVolume(position)).toBeCloseTo(volume, 2);
  });

  it.each([0, 1, 25, 50, 99, 100, 101, 150, 200])('slider %d survives the way back', (position) => {
    expect(volumeToSlider(sliderToVolume(position))).toBeCloseTo(position, 6);
  });

  it.each([
    [100, 100],
    [0, 0],
    [null, 0],
    [undefined, 0],
    [-10, 0],
    [200, 200],
    [14.36, 50],
    [141.25, 150],
    [60, 83],
  ])('a member at volume %s opens the slider at %d', (volume, position) => {
    expect(initialSliderPosition(volume)).toBe(position);
  });
});
