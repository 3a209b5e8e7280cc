export {
  characterAssetBase,
  effectMap,
  loadManifest,
  poseMap,
  resolveEffectUrl,
  resolvePoseUrl,
  type AssetGroup,
  type CharacterManifest,
  type CharacterState,
  type EffectKey,
  type PoseKey,
} from "./manifest";
export {
  characterStore,
  createCharacterStore,
  type Bubble,
  type CharacterStore,
  type CharacterStoreState,
} from "./characterStore";
export { pickReactionLine, reactionLines } from "./reactionLines";
