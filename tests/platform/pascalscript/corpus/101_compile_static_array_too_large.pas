var m: array[1..2000] of array[1..2000] of Integer;
begin
end.
