import { describe, expect, it } from "vitest";
import { decodeSignInPayload } from "./signInPayload";

// Characters whose base64 holds "+" and "/" (and so "-" and "_" in base64url), and Korean text.
const session = { token: "t?>>?~", user: { name: "로컬 사용자", note: "??>x" } };
const json = JSON.stringify(session);
const standard = Buffer.from(json).toString("base64");
const urlSafe = Buffer.from(json).toString("base64url");

describe("decodeSignInPayload", () => {
  it("the fixtures use every alphabet the decoder must take", () => {
    expect(standard).toMatch(/[+/]/);
    expect(standard).toMatch(/=$/);
    expect(urlSafe).toMatch(/[-_]/);
    expect(urlSafe).not.toMatch(/=/);
  });

  it.each([
    ["base64url without padding", urlSafe],
    ["base64url with padding", urlSafe + "=".repeat((4 - (urlSafe.length % 4)) % 4)],
    ["standard base64 with + / and =", standard],
    ["white space inside", urlSafe.replace(/(.{10})/g, "$1\n ")],
  ])("decodes %s", (_name, text) => {
    expect(decodeSignInPayload(text)).toEqual(session);
  });

  it.each([
    ["a byte-order mark before the JSON", Buffer.from("\uFEFF" + json), session],
    ["invalid UTF-8 inside a string", Buffer.from([0x22, 0x61, 0xff, 0x62, 0x22]), "a\uFFFDb"],
    ["JSON that is not an object", Buffer.from("[1,2]"), [1, 2]],
  ])("decodes %s", (_name, bytes, value) => {
    expect(decodeSignInPayload(bytes.toString("base64url"))).toEqual(value);
  });

  it.each([
    ["a percent escape", urlSafe.slice(0, 8) + "%3D"],
    ["a character outside the alphabet", urlSafe.slice(0, 8) + "*"],
    ["a single character left over", urlSafe.slice(0, 8) + "A"],
    ["padding in the middle", "ab==cd"],
  ])("fails on %s", (_name, text) => {
    expect(() => decodeSignInPayload(text)).toThrow();
  });

  it("fails on text that is not JSON once decoded", () => {
    expect(() => decodeSignInPayload(Buffer.from("{token").toString("base64url"))).toThrow(SyntaxError);
    expect(() => decodeSignInPayload("")).toThrow(SyntaxError);
  });
});
