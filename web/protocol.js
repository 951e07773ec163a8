// The texts of the aim protocol, as every client of the program sends them, and what the program
// sends back.

const digits = (n, width) => String(n).padStart(width, '0');

export const aimText = (controller, point) => `*${controller}M${digits(point.x, 4)}${digits(point.y, 4)};`;
export const awayText = (controller) => `*${controller}X;`;
// A button on the monitor (D, U) or pointing away from it (d, u): the off-screen press a game
// reloads with.
export const pressText = (controller, button, onScreen) => `*${controller}${onScreen ? 'D' : 'd'}${digits(button, 2)};`;
export const releaseText = (controller, button, onScreen) =>
  `*${controller}${onScreen ? 'U' : 'u'}${digits(button, 2)};`;
export const configRequestText = (controller) => `*${controller}C;`;

// The program's messages by their "mt": 1 the configuration, 2 the calibration gesture, 3 a
// pulse for a gun's controller, 4 which gun each controller drives and the profile, 5 the
// player's answer to this headset (a code while it waits, a token once allowed). Nothing for a
// text that is none of them.
export function readServerText(text) {
  let message;
  try {
    message = JSON.parse(text);
  } catch {
    return null;
  }
  if (!message || typeof message !== 'object' || ![1, 2, 3, 4, 5].includes(message.mt)) return null;
  return message;
}
